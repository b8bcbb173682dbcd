// Evaluation of compiled transform equations over the worksheet, the error
// log of the check pass, and the interval functions.
#include "worksheet/CalcXform.h"

#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <commonlib/StringConvert.h>

#include <cmath>
#include <limits>
#include <new>

namespace wkslib2 {

namespace {

// Applies a compiled transform equation to one row, column or cell at a time. Evaluate has
// LoadSources turn the source cells into typed values, runs the expression library over them, and
// then either stores or blanks the destination or, in a check, only logs a failure. Interval
// functions take another path: the library calls back into ComputeInterval, which reads the sheet
// directly and so bypasses the cell options. Their registration is shared by the process and
// carries one evaluator as its context, so the evaluator constructed last serves them until its
// destructor withdraws it.
constexpr const char16_t* kXformEvaluatorSource = u"_CalcXform";
// The log buffer grows by this much at a time. A line is cut to 199 characters first, so one step
// makes room for it.
constexpr int kLogStep = 4000;
constexpr int kMaxLogLine = 199;
constexpr int kMaxMessage = 255;

// The evaluator the interval functions were last registered with: an
// evaluator that goes takes its registration with it.
XformEvaluator* g_registered = nullptr;

// The kind tells the library which member to read. The value array is reused from one index to the
// next, so a source that held a number at the last index may hold text now.
void SetText(vtexpr::ValueDef& v, const shr::GString& text)
{
    v.kind = vtexpr::OPTYPE_STRING;
    v.defined = true;
    v.integer = 0;
    v.text = text;
}

void SetNumber(vtexpr::ValueDef& v, double x)
{
    v.kind = vtexpr::OPTYPE_NUMBER;
    v.defined = true;
    v.integer = 0;
    v.number = x;
}

// A truncated callback argument; values beyond an int name no cell.
int Truncated(double x)
{
    // Written as a negated range test so that NaN fails it too. Converting a double that does not
    // fit into an int is undefined in C++, so the test has to come before the cast.
    if (!(x > -1e9 && x < 1e9)) return -1;
    return static_cast<int>(x);
}

// One instance per interval function. The callback signature has no place for the kind, so the
// template parameter carries it, and its value is the function's position in kNames.
template <int Kind>
int IntervalCallback(int argCount, vtexpr::ValueDef** args, const int* argTypes, vtexpr::ValueDef* result,
                     int resultType, void* context)
{
    // The argument count and types were fixed at registration, so a mismatch is an internal error
    // and not a mistake in the user's equation.
    if (argCount != 3 || resultType != vtexpr::OPTYPE_NUMBER) ThrowInternal(kXformEvaluatorSource, __LINE__);
    for (int i = 0; i < 3; ++i)
        if (argTypes[i] != vtexpr::OPTYPE_NUMBER || args[i]->kind != vtexpr::OPTYPE_NUMBER)
            ThrowInternal(kXformEvaluatorSource, __LINE__);
    double value = 0.0;
    // The first argument is the one-based running index _roc and needs the minus 1; the two bounds
    // were already written zero-based by the compiler. In row 3, sum(A..E) arrives as (3, 0, 4)
    // and reads row index 2, columns 0 to 4.
    const int code = ComputeInterval(Kind, Truncated(args[0]->number) - 1, Truncated(args[1]->number),
                                     Truncated(args[2]->number), value, static_cast<XformEvaluator*>(context));
    // On a nonzero code the result stays unset. The code is returned to the library, and LogError
    // has its own text for the codes of ComputeInterval.
    if (code == 0) SetNumber(*result, value);
    return code;
}

// The order must match kNames and the kind numbers in ComputeInterval: 0 sum, 1 avg, 2 std, 3
// rowmin, 4 rowmax. A new function needs an entry in both arrays, a case there and a higher loop
// bound in RegisterIntervalFunctions.
const vtexpr::ExprFunction kCallbacks[] = {&IntervalCallback<0>, &IntervalCallback<1>, &IntervalCallback<2>,
                                           &IntervalCallback<3>, &IntervalCallback<4>};
const char16_t* const kNames[] = {u"sum", u"avg", u"std", u"rowmin", u"rowmax"};

}  // namespace

// The context is the evaluator whose window and compiler the functions will use. Null is allowed
// and makes ComputeInterval answer XFORM_ERR_NOT_REGISTERED.
bool RegisterIntervalFunctions(void* context)
{
    const int types[3] = {vtexpr::OPTYPE_NUMBER, vtexpr::OPTYPE_NUMBER, vtexpr::OPTYPE_NUMBER};
    for (int k = 0; k < 5; ++k)
        if (!vtexpr::ExprRegisterFunction(kNames[k], 3, types, vtexpr::OPTYPE_NUMBER, kCallbacks[k], context))
            return false;
    g_registered = static_cast<XformEvaluator*>(context);
    return true;
}

// The fixed coordinate is line: a column in row mode, a row otherwise. The bounds are zero-based
// and inclusive. Returns 0 with result set, or an error code with result left alone. Cells that do
// not hold a number are skipped and not counted, so the average of 2, a text and 4 is 6 / 2 = 3.
int ComputeInterval(int kind, int line, int first, int last, double& result, XformEvaluator* evaluator)
{
    if (!evaluator || wks2::wksGetDataId(evaluator->Window()) == 0) return XFORM_ERR_NOT_REGISTERED;
    if (last < first) return XFORM_ERR_NO_DATA;
    const HWKS window = evaluator->Window();
    const bool rows = evaluator->Compiler()->mode == XFORM_ROWS;
    auto read = [&](int j, double& x) {
        return rows ? wks2::wksGetCell(window, j, line, &x, sizeof x) == wks2::WKS_CELL_NUMBER
                    : wks2::wksGetCell(window, line, j, &x, sizeof x) == wks2::WKS_CELL_NUMBER;
    };
    int n = 0;
    // The extremes start at the opposite ends of the double range, so the first number read
    // replaces both.
    double sum = 0.0, low = std::numeric_limits<double>::max(), high = -std::numeric_limits<double>::max();
    for (int j = first; j <= last; ++j) {
        double x = 0.0;
        if (!read(j, x)) continue;
        ++n;
        if (kind <= 2) sum += x;
        if (x < low) low = x;
        if (x > high) high = x;
    }
    // Must precede the divisions by n below.
    if (n == 0) return XFORM_ERR_NO_DATA;
    switch (kind) {
    case 0: result = sum; break;
    case 1: result = sum / n; break;
    // Population form, dividing by n, from a second pass over the cells. The sum of the plain
    // deviations would be zero in exact arithmetic; subtracting sd * sd / n takes out the rounding
    // error left in the mean. For 2, 4, 4, 4, 5, 5, 7, 9 the mean is 5, sd2 is 32 and the result
    // is sqrt(32 / 8) = 2.
    case 2: {
        const double mean = sum / n;
        double sd = 0.0, sd2 = 0.0;
        for (int j = first; j <= last; ++j) {
            double x = 0.0;
            if (!read(j, x)) continue;
            sd += x - mean;
            sd2 += (x - mean) * (x - mean);
        }
        result = std::sqrt((sd2 - sd * sd / n) / n);
        break;
    }
    case 3: result = low; break;
    case 4: result = high; break;
    default: return XFORM_ERR_INTERNAL;
    }
    return 0;
}

// The compiler must already have compiled an equation, since entry 0 is the destination. It is
// kept by pointer and has to outlive the evaluator.
XformEvaluator::XformEvaluator(HWKS window, XformCompiler* compiler, int emptyOption, int textOption, int numberOption)
    : m_compiler(compiler), m_window(window), m_emptyOption(emptyOption), m_textOption(textOption),
      m_numberOption(numberOption)
{
    if (!compiler || compiler->Count() < 1) ThrowInternal(kXformEvaluatorSource, __LINE__);
    m_destination = compiler->mode == XFORM_ROWS ? compiler->Row(0) : compiler->Column(0);
    if (!RegisterIntervalFunctions(this)) ThrowInternal(kXformEvaluatorSource, __LINE__);
    // Slot 0 belongs to the destination and is never loaded here, slots 1 to Count() - 1 are the
    // sources, and the extra last slot is the running index. C = A + B has a Count() of 3 and so
    // gets four slots.
    m_values.resize(static_cast<std::size_t>(compiler->Count() + 1));
}

XformEvaluator::~XformEvaluator()
{
    // A newer evaluator may have taken over the registration. Only the current holder withdraws
    // it, so destroying an older one does not cut off the newer.
    if (g_registered == this) RegisterIntervalFunctions(nullptr);
}

bool XformEvaluator::Blank(int row, int column)
{
    if (wks2::wksClearCell(m_window, row, column)) return true;
    ReportEngineError(kXformEvaluatorSource, __LINE__, m_window);
    return false;
}

// Fills the source slots for one index, or answers Load::Blank at the first source whose option
// rules the index out; the slots after that one then keep older values, and the caller must not
// evaluate. A destination that is also a source has an entry of its own here, which is how C = C +
// 1 sees the old value.
XformEvaluator::Load XformEvaluator::LoadSources(int index)
{
    const int count = m_compiler->Count();
    if (count > kXformMaxEntries) ThrowInternal(kXformEvaluatorSource, __LINE__);
    for (int i = 1; i < count; ++i) {
        int row, column;
        switch (m_compiler->mode) {
        case XFORM_CELLS: row = m_compiler->Row(i), column = m_compiler->Column(i); break;
        case XFORM_ROWS: row = m_compiler->Row(i), column = index; break;
        default: row = index, column = m_compiler->Column(i); break;
        }
        vtexpr::ValueDef& v = m_values[static_cast<std::size_t>(i)];
        switch (wks2::wksGetCellType(m_window, row, column)) {
        case wks2::WKS_CELL_EMPTY:
            switch (m_emptyOption) {
            case 0: return Load::Blank;
            case 1: SetNumber(v, 0.0); break;
            case 2: SetText(v, shr::GString()); break;
            default: ThrowInternal(kXformEvaluatorSource, __LINE__);
            }
            break;
        case wks2::WKS_CELL_TEXT: {
            shr::GString text;
            switch (m_textOption) {
            case 0: return Load::Blank;
            case 1:
                wks2::wksGetCell(m_window, row, column, text);
                SetText(v, text);
                break;
            case 2: {
                wks2::wksGetCell(m_window, row, column, text);
                double x = 0.0;
                // Text that is no number blanks the destination without an error: " 12 " is
                // trimmed and loads as 12, while "abc" gives Load::Blank.
                if (!shr::StringToDouble(text.Trim(), x)) return Load::Blank;
                SetNumber(v, x);
                break;
            }
            case 3: SetNumber(v, 0.0); break;
            default: ThrowInternal(kXformEvaluatorSource, __LINE__);
            }
            break;
        }
        case wks2::WKS_CELL_NUMBER:
            switch (m_numberOption) {
            case 0: return Load::Blank;
            case 1: {
                double x = 0.0;
                wks2::wksGetCell(m_window, row, column, &x, sizeof x);
                SetNumber(v, x);
                break;
            }
            case 2: {
                // Asks for the length first, then fetches into a buffer with one more place for
                // the terminator. A second answer outside 1 to length is taken as empty text. The
                // source is thus the number as displayed: 3.14159 shown with two decimals loads as
                // the text 3.14.
                const int length = wks2::wksGetFormattedCell(m_window, row, column, nullptr, 0);
                shr::GString shown;
                if (length > 0) {
                    std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
                    const int got = wks2::wksGetFormattedCell(m_window, row, column, buffer.data(), length + 1);
                    buffer.resize(static_cast<std::size_t>(got > 0 && got <= length ? got : 0));
                    shown = shr::GString(buffer);
                }
                SetText(v, shown);
                break;
            }
            case 3: SetText(v, shr::GString()); break;
            default: ThrowInternal(kXformEvaluatorSource, __LINE__);
            }
            break;
        default: ThrowInternal(kXformEvaluatorSource, __LINE__);
        }
    }
    return Load::Loaded;
}

// With checkOnly the sheet is not changed, and false means that the expression failed. In the
// write pass a failed expression blanks the destination and still returns true; false then means
// that the sheet refused the change, which has been reported.
bool XformEvaluator::Evaluate(int index, bool checkOnly)
{
    int row, column;
    switch (m_compiler->mode) {
    case XFORM_CELLS: row = m_compiler->Row(0), column = m_compiler->Column(0); break;
    case XFORM_ROWS: row = m_destination, column = index; break;
    default: row = index, column = m_destination; break;
    }
    // An index ruled out by the cell options is no error: the check counts it as a success and
    // logs nothing.
    if (LoadSources(index) == Load::Blank) return checkOnly ? true : Blank(row, column);

    // The running index is one-based, so index 0 gives row() the value 1.
    SetNumber(m_values[static_cast<std::size_t>(m_compiler->Count())], index + 1.0);
    vtexpr::ValueDef result;
    int code = 0;
    if (!vtexpr::ExprEvalExpression(m_compiler->Expression(), m_values.data(), &result, &code)) {
        if (checkOnly) {
            // In cell mode the index plays no part in addressing, so the log names the
            // destination's row instead.
            LogError(m_compiler->mode == XFORM_CELLS ? m_compiler->Row(0) : index);
            return false;
        }
        return Blank(row, column);
    }
    if (checkOnly) return true;
    if (!result.defined) ThrowInternal(kXformEvaluatorSource, __LINE__);
    bool written;
    switch (result.kind) {
    case vtexpr::OPTYPE_INTEGER: written = wks2::wksSetCell(m_window, row, column, static_cast<double>(result.integer)); break;
    case vtexpr::OPTYPE_NUMBER: written = wks2::wksSetCell(m_window, row, column, result.number); break;
    case vtexpr::OPTYPE_STRING: written = wks2::wksSetCell(m_window, row, column, result.text); break;
    default: ThrowInternal(kXformEvaluatorSource, __LINE__);
    }
    if (written) return true;
    ReportEngineError(kXformEvaluatorSource, __LINE__, m_window);
    return false;
}

void XformEvaluator::LogError(int index)
{
    shr::GString message;
    const int code = vtexpr::ExprGetEvalError(m_compiler->Expression(), &message);
    if (code == 0) return;
    message = message.Left(kMaxMessage);
    switch (code) {
    case XFORM_ERR_INTERNAL: message = u"Internal Error"; break;
    case XFORM_ERR_NOT_REGISTERED: message = u"Function is not registered"; break;
    case XFORM_ERR_NO_DATA: message = u"There is no valid data in the range"; break;
    default: break;
    }
    const int math = message.Find(u"MATH ERROR:");
    // Skips the 11 characters of the prefix. The space behind it stays, which is why such log
    // lines read as a tab, a space and then the message.
    if (math >= 0) message = message.Mid(math + 11);
    // each line break becomes a tab; two in a row become one
    shr::GString flat;
    for (int i = 0; i < message.GetLength(); ++i) {
        const char16_t c = message[i];
        if (c == u'\r' || c == u'\n') {
            flat += u'\t';
            // Takes a CR LF pair as one break. Only two characters are joined at a time, so three
            // breaks in a row become two tabs.
            if (i + 1 < message.GetLength() && (message[i + 1] == u'\r' || message[i + 1] == u'\n')) ++i;
        } else {
            flat += c;
        }
    }
    shr::GString line;
    if (m_compiler->mode == XFORM_ROWS) {
        shr::GString letters;
        ColumnName(index, letters);
        line.Format(u"Column %s:\t%s\r\n", letters.GetString(), flat.GetString());
    } else {
        line.Format(u"Row %d:\t%s\r\n", index + 1, flat.GetString());
    }
    line = line.Left(kMaxLogLine);
    // Growing already when the length would equal the capacity leaves at least one unused element
    // behind the text.
    if (m_logLength + line.GetLength() >= m_logCapacity) {
        try {
            m_log.resize(static_cast<std::size_t>(m_logCapacity + kLogStep));
        } catch (const std::bad_alloc&) {
            return;  // the line is dropped
        }
        // Raised only after the resize has succeeded, so a dropped line leaves length, capacity
        // and buffer in agreement.
        m_logCapacity += kLogStep;
    }
    for (int i = 0; i < line.GetLength(); ++i) m_log[static_cast<std::size_t>(m_logLength++)] = line[i];
}

}  // namespace wkslib2
