// The names of the numbered messages (plotix_err/MessageTable.inc, where
// each name stands beside its text). Callers pass them to FmtMsg and the
// reporter's calls in place of bare numbers; the values are the stored ids.
#pragma once

namespace plotix_err {

enum MessageId : int {
#define PLOTIX_MESSAGE(name, id, text) name = id,
#include <plotix_err/MessageTable.inc>
#undef PLOTIX_MESSAGE
};

}  // namespace plotix_err
