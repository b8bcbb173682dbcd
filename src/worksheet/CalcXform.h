// Transform equations of the worksheet: the compiler that checks an
// equation's references and hands it to the expression library, the
// picker's function list, and the evaluator that runs a compiled equation
// over the rows, columns or one cell of a worksheet, with the five
// interval functions (sum, avg, std, rowmin, rowmax) that read the sheet.
//
// Not here: the Transform dialog and command (they own a compiler and
// build one evaluator for the check pass and one for the write pass).
#pragma once

#include "worksheet/WksLib.h"

#include <formulalib2/Expr.h>

#include <vector>

namespace wkslib2 {

constexpr int kXformMaxEntries = 40;

// Modes: what a reference names.
enum XformMode : int {
    XFORM_COLUMNS = 0,  // C = A + B
    XFORM_ROWS = 1,     // _3 = _1 + _2
    XFORM_CELLS = 2,    // C3 = A1 + B2
};

// Error codes of the interval functions.
enum XformIntervalError : int {
    XFORM_ERR_INTERNAL = 19000,
    XFORM_ERR_NOT_REGISTERED = 19051,
    XFORM_ERR_NO_DATA = 19052,
};

// Reads an equation: the current token and one of lookahead.
class XformTokenizer {
public:
    enum Kind : int {
        END = 1,
        IDENTIFIER = 2,
        NUMBER = 3,
        OPEN = 4,
        CLOSE = 5,
        DOTS = 6,
        OTHER = 7,  // a string in quotation marks, or any other character
    };
    static constexpr int kMaxText = 31;
    struct Token {
        int kind = END;
        char16_t text[kMaxText + 1] = {};
        int spaces = 0;  // whitespace characters before the token
    };

    explicit XformTokenizer(const char16_t* text);
    // Moves the lookahead to the current slot and reads the next one.
    void Advance();
    const Token& Current() const { return m_slots[0]; }
    const Token& Lookahead() const { return m_slots[1]; }

private:
    void Read(Token& token);
    const char16_t* m_text;
    int m_position = 0;
    Token m_slots[2];
};

class XformCompiler {
public:
    XformCompiler();
    ~XformCompiler();
    XformCompiler(const XformCompiler&) = delete;
    XformCompiler& operator=(const XformCompiler&) = delete;

    // Empties the references and the error text; keeps the mode and the expression.
    void Reset();
    // The window and index are not used. False with the reason in ErrorText().
    bool Compile(HWKS window, int index, const shr::GString& equation);

    const shr::GString& ErrorText() const { return m_error; }
    const shr::GString& RewrittenEquation() const { return m_rewritten; }
    // The declarations handed to the expression library with the last compile.
    const shr::GString& Declarations() const { return m_declarations; }
    int Count() const { return m_count; }
    int Column(int entry) const { return m_columns[entry]; }
    int Row(int entry) const { return m_rows[entry]; }
    vtexpr::HEXPR Expression() const { return m_expression; }
    // The entry's name as declared: "C", "_3" or "C3".
    shr::GString CanonicalName(int entry) const;

    int mode = XFORM_COLUMNS;

private:
    bool Rewrite(const shr::GString& equation);
    bool Identifier(XformTokenizer& tokens);
    bool Interval(XformTokenizer& tokens, const shr::GString& function, int& first, int& last);
    bool IntervalEnd(const XformTokenizer::Token& token, int& index);
    bool AddReference(int row, int column);
    bool DeclareAndParse();
    void AppendToken(const XformTokenizer::Token& token);
    bool Fail(const shr::GString& message);

    int m_count = 0;
    int m_columns[kXformMaxEntries] = {};
    int m_rows[kXformMaxEntries] = {};
    vtexpr::HEXPR m_expression = nullptr;
    shr::GString m_error;
    shr::GString m_rewritten;
    shr::GString m_declarations;
};

// Registers sum, avg, std, rowmin and rowmax with the expression library,
// each with the context (an XformEvaluator, or none).
bool RegisterIntervalFunctions(void* context);

// The picker's list: "row" and the interval functions first (when asked),
// then the expression library's own functions.
class XformFunctionList {
public:
    static constexpr int kMaxArguments = 20;
    struct Entry {
        int argCount = 0;  // -1: an interval of columns or rows
        char16_t name[20] = {};
        char16_t description[256] = {};
        int resultType = vtexpr::OPTYPE_NUMBER;
        int argTypes[kMaxArguments] = {};
    };

    explicit XformFunctionList(bool includeOwnFunctions);
    int Count() const { return static_cast<int>(m_entries.size()); }
    shr::GString Name(int i) const;
    shr::GString Description(int i) const;
    // "( X )", "( X, Y )", "( X, Y, Z )", "( A..Z )" or "( )".
    shr::GString ArgumentText(int i) const;
    // An interval counts as 3.
    int ArgumentCount(int i) const;

private:
    void Add(const Entry& entry) { m_entries.push_back(entry); }
    static void Enumerated(void* context, const char16_t* name, int argCount, const int* argTypes, int resultType,
                           const char16_t* description);
    std::vector<Entry> m_entries;
};

// Evaluates a compiled equation for one index after another.
class XformEvaluator {
public:
    // Cell options: empty 0..2, text 0..3, number 0..3 (the dialog's lists).
    XformEvaluator(HWKS window, XformCompiler* compiler, int emptyOption, int textOption, int numberOption);
    ~XformEvaluator();
    XformEvaluator(const XformEvaluator&) = delete;
    XformEvaluator& operator=(const XformEvaluator&) = delete;

    // A zero-based row (column and cell modes) or column (row mode). In
    // check mode nothing is written and failures are logged; otherwise a
    // failure empties the destination. False only when the engine refuses a
    // write (after reporting it) or, in check mode, when the index fails.
    bool Evaluate(int index, bool checkOnly);
    // One line per failed index: "Row 5:\t..." or "Column B:\t...".
    shr::GString GetErrorLog() const { return shr::GString(std::u16string(m_log.data(), m_logLength)); }
    int LogCapacity() const { return m_logCapacity; }

    XformCompiler* Compiler() const { return m_compiler; }
    HWKS Window() const { return m_window; }

private:
    enum class Load { Blank, Loaded };
    Load LoadSources(int index);
    bool Blank(int row, int column);
    void LogError(int index);

    XformCompiler* m_compiler;
    HWKS m_window;
    int m_destination;
    std::vector<vtexpr::ValueDef> m_values;
    std::vector<char16_t> m_log;
    int m_logCapacity = 0;
    int m_logLength = 0;
    int m_emptyOption, m_textOption, m_numberOption;
};

// Kinds 0 sum, 1 avg, 2 std (population), 3 rowmin, 4 rowmax over the number
// cells of a line from first to last; 0 or an interval error code.
int ComputeInterval(int kind, int line, int first, int last, double& result, XformEvaluator* evaluator);

}  // namespace wkslib2
