// The transform equation compiler, its tokenizer and the picker's function list.
#include "worksheet/CalcXform.h"

#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <cstdlib>
#include <cwctype>
#include <string>
#include <new>
#include <stdexcept>

namespace wkslib2 {

namespace {

// Names the source in internal errors and out-of-memory reports, together with the line number.
constexpr const char16_t* kCalcXformSource = u"_CalcXform";
constexpr int kMaxSpaces = 11;

// The five interval functions, in the order of their kinds.
const char16_t* const kIntervalNames[] = {u"sum", u"avg", u"std", u"rowmin", u"rowmax"};
// Index k here belongs to index k of kIntervalNames. The function list reads both arrays with the
// same k, so a change of order or length must be made in both.
const char16_t* const kIntervalDescriptions[] = {
    u"Sum of an interval of columns or rows",
    u"Average of an interval of columns or rows",
    u"Standard deviation of an interval of columns or rows",
    u"Minimum of an interval of columns or rows",
    u"Maximum of an interval of columns or rows",
};

bool IsSpace(char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
bool IsDigit(char16_t c) { return std::iswdigit(static_cast<wint_t>(c)) != 0; }
bool IsAlpha(char16_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; }
bool IsAlnum(char16_t c) { return std::iswalnum(static_cast<wint_t>(c)) != 0; }

// The result is the position in kIntervalNames, 0 for sum up to 4 for rowmax, matched without
// regard to case; -1 means that the name is none of the five.
int IntervalKind(const shr::GString& name)
{
    for (int k = 0; k < 5; ++k)
        if (name.CompareNoCase(kIntervalNames[k]) == 0) return k;
    return -1;
}

// A 1-based row or column number typed in an equation, as a zero-based
// index; numbers below 1 or beyond the sheet name nothing.
bool OneBasedNumber(const shr::GString& text, int limit, int& index)
{
    if (!IsNumberText(text)) return false;
    const std::string ascii = shr::GString(text).Trim().ToUtf8();
    const double value = std::strtod(ascii.c_str(), nullptr);
    // The negated comparison turns NaN away as well. With a limit of 100, "100" gives index 99 and
    // "101" is refused; index is left untouched on failure.
    if (!(value >= 1.0) || value >= static_cast<double>(limit) + 1.0) return false;
    index = static_cast<int>(value) - 1;
    return true;
}

// The capacity counts the terminator and must be at least 1: the 20 characters of an entry's name
// hold 19 of text. A null source gives an empty string.
void CopyLimited(char16_t* destination, const char16_t* source, int capacity)
{
    int i = 0;
    for (; source && source[i] && i < capacity - 1; ++i) destination[i] = source[i];
    destination[i] = 0;
}

}  // namespace

// ---- tokenizer ----

XformTokenizer::XformTokenizer(const char16_t* text) : m_text(text ? text : u"")
{
    // Both slots are filled here, so Current() and Lookahead() are valid before the first
    // Advance(). Only the pointer to the text is kept, so the caller's string must outlive the
    // tokenizer.
    Read(m_slots[0]);
    Read(m_slots[1]);
}

void XformTokenizer::Advance()
{
    m_slots[0] = m_slots[1];
    Read(m_slots[1]);
}

void XformTokenizer::Read(Token& token)
{
    // The slots are reused, so the text and space count of the previous token have to go first.
    token = Token();
    while (m_text[m_position] && IsSpace(m_text[m_position])) {
        ++token.spaces;
        ++m_position;
    }
    const int start = m_position;
    const char16_t c = m_text[start];
    int end = start;
    // The position stays on the terminator, so each further read gives END again and looking ahead
    // at the end of the equation does no harm.
    if (!c) {
        token.kind = END;
        return;
    }
    if (IsAlpha(c) || c == u'_') {
        token.kind = IDENTIFIER;
        ++end;
        while (m_text[end] && (IsAlnum(m_text[end]) || m_text[end] == u'_')) ++end;
    } else if (IsDigit(c) || (c == u'.' && IsDigit(m_text[start + 1]))) {
        token.kind = NUMBER;
        while (IsDigit(m_text[end])) ++end;
        // A dot followed by another dot belongs to the ".." of an interval and not to the number:
        // "1..3" reads as 1, DOTS, 3, while "1.5" is a single number.
        if (m_text[end] == u'.' && m_text[end + 1] != u'.') {
            ++end;
            while (IsDigit(m_text[end])) ++end;
        }
        // The exponent and its sign stay in the number, so "2e-3" is one token and its minus is
        // not taken for an operator.
        if (m_text[end] == u'e' || m_text[end] == u'E') {
            ++end;
            if (m_text[end] == u'+' || m_text[end] == u'-') ++end;
            while (IsDigit(m_text[end])) ++end;
        }
    } else if (c == u'(') {
        token.kind = OPEN;
        end = start + 1;
    } else if (c == u')') {
        token.kind = CLOSE;
        end = start + 1;
    } else if (c == u'.' && m_text[start + 1] == u'.') {
        token.kind = DOTS;
        end = start + 2;
    } else if (c == u'"') {
        // A string is one token, so names and parentheses inside it are not taken for references
        // or calls. A mark after a backslash does not end it, and an unclosed string runs to the
        // end of the text.
        token.kind = OTHER;
        end = start + 1;
        while (m_text[end] && !(m_text[end] == u'"' && m_text[end - 1] != u'\\')) ++end;
        if (m_text[end]) ++end;  // the closing mark
    } else {
        token.kind = OTHER;
        end = start + 1;
    }
    // at most 31 characters are kept; the rest is read and dropped
    const int kept = end - start < kMaxText ? end - start : kMaxText;
    for (int i = 0; i < kept; ++i) token.text[i] = m_text[start + i];
    token.text[kept] = 0;
    m_position = end;
}

// ---- compiler ----

XformCompiler::XformCompiler() = default;

XformCompiler::~XformCompiler()
{
    if (m_expression) vtexpr::ExprDestroyExpression(m_expression);
}

void XformCompiler::Reset()
{
    m_count = 0;
    m_error.Empty();
    for (int i = 0; i < kXformMaxEntries; ++i) m_columns[i] = m_rows[i] = 0;
}

// Entries are zero-based and names 1-based: row index 2 gives "_3" in row mode, and with column C
// it gives "C3" in cell mode. The caller must pass an entry below Count().
shr::GString XformCompiler::CanonicalName(int entry) const
{
    shr::GString name;
    if (mode == XFORM_ROWS) {
        name.Format(u"_%d", m_rows[entry] + 1);
        return name;
    }
    ColumnName(m_columns[entry], name);
    if (mode == XFORM_CELLS) name.AppendFormat(u"%d", m_rows[entry] + 1);
    return name;
}

// Gives back false so that a check can record its message and stop in one statement.
bool XformCompiler::Fail(const shr::GString& message)
{
    m_error = message;
    return false;
}

// Rewrite collects the references and builds m_rewritten, then DeclareAndParse hands the result to
// the expression library. A failed compile leaves m_expression null, so the same compiler can try
// again; after a success another call is an internal error.
bool XformCompiler::Compile(HWKS, int, const shr::GString& equation)
{
    if (m_expression) ThrowInternal(kCalcXformSource, __LINE__);
    Reset();
    m_rewritten.Empty();
    m_declarations.Empty();
    try {
        if (!Rewrite(equation)) return false;
        // Done ahead of the parse because the rewritten text may call these functions by name. No
        // evaluator is at hand here, so the context is null.
        RegisterIntervalFunctions(nullptr);
        return DeclareAndParse();
    } catch (const std::bad_alloc&) {
        ReportError(kCalcXformSource, __LINE__, kOutOfMemory);
        return false;
    } catch (const std::length_error&) {
        ReportError(kCalcXformSource, __LINE__, kOutOfMemory);
        return false;
    }
}

void XformCompiler::AppendToken(const XformTokenizer::Token& token)
{
    // Tabs and other whitespace come back as plain blanks, at most 11 before a token.
    const int spaces = token.spaces < kMaxSpaces ? token.spaces : kMaxSpaces;
    for (int i = 0; i < spaces; ++i) m_rewritten += u' ';
    m_rewritten += token.text;
}

// Tokens other than identifiers are copied through. Identifier must leave the current slot on the
// last token it used, since the Advance() at the end of the loop steps past it. "C = sum(A..B)"
// becomes "C = sum(_roc,0,1)".
bool XformCompiler::Rewrite(const shr::GString& equation)
{
    XformTokenizer tokens(equation.GetString());
    for (;;) {
        const XformTokenizer::Token& t = tokens.Current();
        if (t.kind == XformTokenizer::END) return true;
        if (t.kind == XformTokenizer::IDENTIFIER) {
            if (!Identifier(tokens)) return false;
        } else {
            AppendToken(t);
        }
        tokens.Advance();
    }
}

bool XformCompiler::Identifier(XformTokenizer& tokens)
{
    // Taken by value, because Advance() overwrites the current slot.
    const XformTokenizer::Token identifier = tokens.Current();
    const shr::GString name(identifier.text);
    // A name is a function only when an open parenthesis is the next token, so "sum" standing
    // alone in column mode is still looked up as a column.
    if (tokens.Lookahead().kind == XformTokenizer::OPEN) {
        if (name.CompareNoCase(u"row") == 0) {
            tokens.Advance();  // the parenthesis
            tokens.Advance();
            if (tokens.Current().kind != XformTokenizer::CLOSE) return Fail(u"Missing ')' after " + name);
            m_rewritten += u" _roc ";
            return true;
        }
        if (IntervalKind(name) >= 0) {
            int first = 0, last = 0;
            if (!Interval(tokens, name, first, last)) return false;
            shr::GString call;
            // Both ends are zero-based and in ascending order, so sum(C..A) is written as
            // sum(_roc,0,2). The lines in between do not become references and take no place in
            // the table of 40.
            call.Format(u"(_roc,%d,%d)", first, last);
            m_rewritten += u" " + name + call;
            return true;
        }
        // Only the name is written here. Rewrite goes on with the parenthesis and the arguments,
        // so references among the arguments are still collected.
        AppendToken(identifier);  // a function of the expression library
        return true;
    }
    AppendToken(identifier);
    // These operators would otherwise be looked up as references. Followed by a parenthesis, as in
    // not(A), they have already left through the function branch above.
    for (const char16_t* word : {u"and", u"xor", u"not", u"or"})
        if (name.CompareNoCase(word) == 0) return true;

    int row = 0, column = 0;
    switch (mode) {
    case XFORM_ROWS:
        if (name[0] != u'_' || !OneBasedNumber(name.Mid(1), wks2::WKS_MAX_ROWS, row))
            return Fail(u"Invalid row '" + name + u"'");
        return AddReference(row, 0);
    case XFORM_CELLS: {
        // In "C3" the first digit is at position 1, so Mid(1) gives "3" and row index 2. A name
        // without digits gives a negative position and is refused.
        const int digit = name.FindOneOf(u"0123456789");
        if (!ParseColumnName(name, column) || digit < 0 || !OneBasedNumber(name.Mid(digit), wks2::WKS_MAX_ROWS, row))
            return Fail(u"Invalid cell '" + name + u"'");
        return AddReference(row, column);
    }
    default:
        if (!ParseColumnName(name, column)) return Fail(u"Invalid column '" + name + u"'");
        return AddReference(0, column);
    }
}

// Row mode wants ends such as _2; column and cell mode both want column names. An equation that
// stops early arrives as an END token, which the kind test refuses.
bool XformCompiler::IntervalEnd(const XformTokenizer::Token& token, int& index)
{
    const shr::GString text(token.text);
    if (mode == XFORM_ROWS) {
        if (token.kind == XformTokenizer::IDENTIFIER && text[0] == u'_' &&
            OneBasedNumber(text.Mid(1), wks2::WKS_MAX_ROWS, index))
            return true;
        return Fail(u"Invalid row '" + text + u"'");
    }
    if (token.kind == XformTokenizer::IDENTIFIER && ParseColumnName(text, index)) return true;
    return Fail(u"Invalid column '" + text + u"'");
}

// Expects the function name in the current slot and the parenthesis in the lookahead; on success
// the current token is the closing parenthesis.
bool XformCompiler::Interval(XformTokenizer& tokens, const shr::GString& function, int& first, int& last)
{
    tokens.Advance();  // the parenthesis
    tokens.Advance();
    if (!IntervalEnd(tokens.Current(), first)) return false;
    tokens.Advance();
    if (tokens.Current().kind != XformTokenizer::DOTS) return Fail(u"Missing '..' in '" + function + u"' function");
    tokens.Advance();
    if (!IntervalEnd(tokens.Current(), last)) return false;
    tokens.Advance();
    if (tokens.Current().kind != XformTokenizer::CLOSE) return Fail(u"Missing ')' after '" + function + u"' function");
    if (last < first) std::swap(first, last);
    return true;
}

bool XformCompiler::AddReference(int row, int column)
{
    // Entry 0 is the destination and is left out of the search. In "C = C + A" the C on the right
    // therefore gets entry 1 of its own and is declared as a source.
    for (int i = 1; i < m_count; ++i) {
        const bool same = mode == XFORM_ROWS    ? m_rows[i] == row
                          : mode == XFORM_CELLS ? m_rows[i] == row && m_columns[i] == column
                                                : m_columns[i] == column;
        if (same) return true;
    }
    // Tested after the search, so a repeated source is accepted even when the table is full. The
    // destination takes one of the 40 entries, which leaves 39 for distinct sources.
    if (m_count >= kXformMaxEntries) {
        return Fail(mode == XFORM_ROWS    ? u"Too many rows in the expression"
                    : mode == XFORM_CELLS ? u"Too many cells in the expression"
                                          : u"Too many columns in the expression");
    }
    m_rows[m_count] = row;
    m_columns[m_count] = column;
    ++m_count;
    return true;
}

bool XformCompiler::DeclareAndParse()
{
    if (m_count == 0) return Fail(u"Missing destination column name");
    m_declarations = u"auto:_dest ";
    // Source i stands at position i of the declarations, after _dest at 0, and _roc closes the
    // list. "C = A + B" gives "auto:_dest variant:A variant:B variant:_roc" and the expression
    // "_dest = A + B".
    for (int i = 1; i < m_count; ++i) m_declarations += u"variant:" + CanonicalName(i) + u" ";
    m_declarations += u"variant:_roc";
    shr::GString expression = u"_dest ";
    const int equals = m_rewritten.Find(u'=');
    if (equals >= 0) expression += m_rewritten.Mid(equals);
    m_expression = vtexpr::ExprParseExpression(expression.GetString(), m_declarations.GetString(), nullptr, &m_error,
                                               nullptr);
    if (!m_expression) return false;
    vtexpr::ExprSetWildcardCompares(m_expression, true);
    return true;
}

// ---- function list ----

XformFunctionList::XformFunctionList(bool includeOwnFunctions)
{
    const int n = vtexpr::ExprEnumFunctions(nullptr, nullptr);
    try {
        // The 6 are "row" and the five interval functions.
        m_entries.reserve(static_cast<std::size_t>(n + (includeOwnFunctions ? 6 : 0)));
        if (includeOwnFunctions) {
            Entry row;
            CopyLimited(row.name, u"row", 20);
            CopyLimited(row.description, u"Row number", 256);
            Add(row);
            for (int k = 0; k < 5; ++k) {
                Entry e;
                // The picker shows an interval as one argument text, "( A..Z )", but the three
                // number types match the call Rewrite produces: _roc, first and last.
                e.argCount = -1;
                CopyLimited(e.name, kIntervalNames[k], 20);
                CopyLimited(e.description, kIntervalDescriptions[k], 256);
                e.argTypes[0] = e.argTypes[1] = e.argTypes[2] = vtexpr::OPTYPE_NUMBER;
                Add(e);
            }
        }
        vtexpr::ExprEnumFunctions(&XformFunctionList::Enumerated, this);
    } catch (const std::bad_alloc&) {
        // A partly filled list is dropped, so after a failure Count() is 0.
        m_entries.clear();
        ReportError(kCalcXformSource, __LINE__, kOutOfMemory);
    }
}

void XformFunctionList::Enumerated(void* context, const char16_t* name, int argCount, const int* argTypes,
                                   int resultType, const char16_t* description)
{
    // argTypes has room for 20 types, and the loop below would write past it with more.
    if (argCount > kMaxArguments) ThrowInternal(kCalcXformSource, __LINE__);
    Entry e;
    e.argCount = argCount;
    CopyLimited(e.name, name, 20);
    CopyLimited(e.description, description, 256);
    e.resultType = resultType;
    for (int i = 0; i < argCount; ++i) e.argTypes[i] = argTypes[i];
    static_cast<XformFunctionList*>(context)->Add(e);
}

shr::GString XformFunctionList::Name(int i) const
{
    return i >= 0 && i < Count() ? shr::GString(m_entries[static_cast<std::size_t>(i)].name) : shr::GString();
}

shr::GString XformFunctionList::Description(int i) const
{
    return i >= 0 && i < Count() ? shr::GString(m_entries[static_cast<std::size_t>(i)].description) : shr::GString();
}

shr::GString XformFunctionList::ArgumentText(int i) const
{
    // A bad index is an internal error here, whereas Name and Description answer it with an empty
    // string.
    if (i < 0 || i >= Count()) ThrowInternal(kCalcXformSource, __LINE__);
    switch (m_entries[static_cast<std::size_t>(i)].argCount) {
    case 1: return u"( X )";
    case 2: return u"( X, Y )";
    case 3: return u"( X, Y, Z )";
    case -1: return u"( A..Z )";
    default: return u"( )";
    }
}

int XformFunctionList::ArgumentCount(int i) const
{
    if (i < 0 || i >= Count()) ThrowInternal(kCalcXformSource, __LINE__);
    const int n = m_entries[static_cast<std::size_t>(i)].argCount;
    return n == -1 ? 3 : n;
}

}  // namespace wkslib2
