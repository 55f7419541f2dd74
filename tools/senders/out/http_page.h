// The page of quellbeam-senders -http, its script and its style: constant
// texts, served as they are. The page shows the senders in the live view's
// order, each with its name and place where the senders file gives them (a
// box finds rows by RID, name or place), the retired last and in grey, and
// counts them apart from the trouble; each with its state in the words of every form
// (core/verdict.h) and since when, its age counting up, its battery and its forecast, its recent
// link over its mean and a chart of its last day, and follows /events: a row changes in place as
// its events come, and a banner says when the stream is lost and when it is back. A page opened
// with ?token= passes it on to its own requests.
#pragma once

extern const char HTTP_PAGE[];
extern const char HTTP_SCRIPT[];
extern const char HTTP_STYLE[];
