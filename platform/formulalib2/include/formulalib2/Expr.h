// formulalib2 (namespace vtexpr): compiles an expression over declared
// variables into compact bytecode and evaluates it over value records.
//
// The language: numbers, "texts" (a backslash escapes the next character),
// variables and function calls; operators by rising precedence:
//   or xor | and | not | = == <> != < <= > >= | + - & | * / % | unary - + | ^
// "name = expression" at the start assigns to an "auto:" variable and has
// the assigned value. Names of variables, functions and the word operators
// ignore case. Comparisons give 1 or 0; "and", "or", "xor" and "not" take
// any non-zero number as true. "+" adds numbers and joins two texts; "&"
// joins anything as text.
//
// Declarations are blank-separated "auto:name" (assignable) and
// "variant:name" (given by the caller) items; the values array handed to
// ExprEvalExpression has one record per declaration, in order.
//
// Functions: a fixed table of the library's own (enumerable), plus
// functions that callers register at run time. A call of a name that is
// neither is bound when it is evaluated, so an unknown function is an
// evaluation error. What is not here: user-defined functions, arrays,
// dates.
#pragma once

#include <commonlib/GString.h>

namespace vtexpr {

enum OPTYPE : int {
    OPTYPE_NONE = 0,
    OPTYPE_INTEGER = 1,
    OPTYPE_BOOLEAN = 2,
    OPTYPE_NUMBER = 3,
    OPTYPE_STRING = 4,
    OPTYPE_ANY = 5,
};

struct ValueDef {
    OPTYPE kind = OPTYPE_NONE;
    bool defined = false;
    int integer = 0;
    double number = 0.0;
    shr::GString text;
};

// Evaluation error codes of the library; a registered function's own
// non-zero code is passed on as it stands.
enum ExprError : int {
    EXPR_OK = 0,
    EXPR_ERR_UNDEFINED = 1001,       // a variable without a value
    EXPR_ERR_TYPE = 1002,            // an operand or argument of the wrong kind
    EXPR_ERR_DIVIDE_BY_ZERO = 1003,
    EXPR_ERR_DOMAIN = 1004,          // an argument outside a function's domain
    EXPR_ERR_OVERFLOW = 1005,        // a result that is not a finite number
    EXPR_ERR_UNKNOWN_FUNCTION = 1006,
    EXPR_ERR_ARGUMENTS = 1007,       // a wrong number of arguments
    EXPR_ERR_TOO_LONG = 1008,        // a text beyond the size limit
};

struct Expression;
using HEXPR = Expression*;

// A registered function: argument count, pointers to the arguments, their
// declared types, the result to fill, its type, the registration context.
// Returns 0, or an error code that becomes the evaluation's error.
using ExprFunction = int (*)(int argCount, ValueDef** args, const int* argTypes, ValueDef* result, int resultType,
                             void* context);
// One function of the library's table.
using ExprEnumCallback = void (*)(void* context, const char16_t* name, int argCount, const int* argTypes,
                                  int resultType, const char16_t* description);

// Parses the expression over the declarations. Returns a handle, or null
// after writing the reason into *error (when given) and the offset of the
// fault into *errorPosition (when given). *message2 is left empty.
HEXPR ExprParseExpression(const char16_t* expression, const char16_t* declarations, int* errorPosition,
                          shr::GString* error, shr::GString* message2);
void ExprDestroyExpression(HEXPR expression);
// With wildcards on, a text compared for equality with a text that holds
// "*" (any run) or "?" (any one character) on its right matches the pattern.
void ExprSetWildcardCompares(HEXPR expression, bool on);
// The evaluation: values has one record per declaration. On success the
// result is defined (a number or a text) and true is returned; otherwise
// *errorCode (when given) gets the error code, kept for ExprGetEvalError.
bool ExprEvalExpression(HEXPR expression, ValueDef* values, ValueDef* result, int* errorCode);
// The code and message of the last evaluation of the expression (0 and an
// empty text after a success).
int ExprGetEvalError(HEXPR expression, shr::GString* message);

// Registers or replaces (by name, ignoring case) a run-time function; at
// most 20 arguments. False for a bad name, count or callback.
bool ExprRegisterFunction(const char16_t* name, int argCount, const int* argTypes, int resultType,
                          ExprFunction callback, void* context);
// The library's own functions: without a callback only counts them.
int ExprEnumFunctions(ExprEnumCallback callback, void* context);

}  // namespace vtexpr
