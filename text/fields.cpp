#include "text/fields.h"

#include <string.h>

static long lid(const QUELLBEAM_T *r) {
    return r->LID;
}
static long cmd(const QUELLBEAM_T *r) {
    return r->CMD;
}
static long ide(const QUELLBEAM_T *r) {
    return r->IDE;
}
static long pve(const QUELLBEAM_T *r) {
    return r->PVE;
}
static long lqi(const QUELLBEAM_T *r) {
    return r->LQI;
}
static long rid(const QUELLBEAM_T *r) {
    return (long)r->RID;
}
static long rnm(const QUELLBEAM_T *r) {
    return r->RNM;
}
static long tms(const QUELLBEAM_T *r) {
    return r->TMS;
}
static long cnt(const QUELLBEAM_T *r) {
    return r->CNT;
}
static long pwr(const QUELLBEAM_T *r) {
    return r->PWR;
}
static long di(const QUELLBEAM_T *r) {
    return r->DI;
}
static long dim(const QUELLBEAM_T *r) {
    return r->DIM;
}
// The AD readings are 10 bits, upper 8 in their own byte and the low two in
// AD_LOW, shown multiplied by 4.
static long ad1(const QUELLBEAM_T *r) {
    return (r->AD1 * 4 + (r->AD_LOW & 3)) * 4;
}
static long ad2(const QUELLBEAM_T *r) {
    return (r->AD2 * 4 + (r->AD_LOW >> 2 & 3)) * 4;
}
static long ad3(const QUELLBEAM_T *r) {
    return (r->AD3 * 4 + (r->AD_LOW >> 4 & 3)) * 4;
}
static long ad4(const QUELLBEAM_T *r) {
    return (r->AD4 * 4 + (r->AD_LOW >> 6)) * 4;
}
// Link quality in dBm, from -98 (LQI 0) to -9 (LQI 255); C++ division
// truncates toward zero.
static long dbm(const QUELLBEAM_T *r) {
    return (7 * r->LQI - 1970) / 20;
}

const FIELD_T FIELDS[FIELD_COUNT] = {
    {"LID", 2, lid}, {"CMD", 2, cmd}, {"IDE", 2, ide}, {"PVE", 2, pve}, {"LQI", 0, lqi},
    {"DBM", 0, dbm}, {"RID", 8, rid}, {"RNM", 2, rnm}, {"TMS", 4, tms}, {"CNT", 2, cnt},
    {"PWR", 0, pwr}, {"DI", 2, di},   {"DIM", 2, dim}, {"AD1", 0, ad1}, {"AD2", 0, ad2},
    {"AD3", 0, ad3}, {"AD4", 0, ad4},
};

bool same_name(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

const FIELD_T *find_field(const char *name) {
    for (const FIELD_T &field : FIELDS)
        if (same_name(name, field.name)) return &field;
    return NULL;
}

// The text of a value is that of printf's %0*lX (an unsigned long, at least
// hex_digits of them) or %ld: first its length, then its characters, written
// back from their end.

static unsigned long magnitude(long value) {
    return value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
}

static int hex_length(unsigned long value, int hex_digits) {
    int count = hex_digits;
    while (count < (int)(2 * sizeof value) && value >> 4 * count != 0)
        count++;
    return count;
}

static int decimal_length(long value) {
    int count = value < 0 ? 2 : 1;
    for (unsigned long rest = magnitude(value) / 10; rest != 0; rest /= 10)
        count++;
    return count;
}

static void write_text(char *end, int length, long value, int hex_digits) {
    static const char HEX[] = "0123456789ABCDEF";
    if (hex_digits > 0) {
        for (unsigned long rest = (unsigned long)value; length > 0; length--, rest >>= 4)
            *--end = HEX[rest & 15];
        return;
    }
    int digits = value < 0 ? length - 1 : length;
    for (unsigned long rest = magnitude(value); digits > 0; digits--, rest /= 10)
        *--end = (char)('0' + rest % 10);
    if (value < 0) *--end = '-';
}

// A text too long for the buffer is written aside, and cut.
static int cut_text(char *buffer, size_t size, const FIELD_T *field, const QUELLBEAM_T *record) {
    char aside[24]; // a long of 64 bits in decimal, with its sign
    (void)field_text(aside, sizeof aside, field, record);
    memcpy(buffer, aside, size - 1);
    buffer[size - 1] = '\0';
    return (int)size - 1;
}

int field_text(char *buffer, size_t size, const FIELD_T *field, const QUELLBEAM_T *record) {
    if (size == 0) return 0;
    long value = field->value(record);
    int length = field->hex_digits > 0 ? hex_length((unsigned long)value, field->hex_digits)
                                       : decimal_length(value);
    if ((size_t)length >= size) return cut_text(buffer, size, field, record);
    write_text(buffer + length, length, value, field->hex_digits);
    buffer[length] = '\0';
    return length;
}
