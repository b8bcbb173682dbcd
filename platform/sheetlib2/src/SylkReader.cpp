// SYLK: "ID" first, then records of fields separated by ';' (";;" is a
// literal ';'); "C" records carry a cell with its column X, row Y (1-based,
// kept from the previous record when absent) and value K.
#include "Internal.h"

namespace wks2 {

namespace {

// Starts with one field, so the result is never empty and fields[0] can be read without a check.
// The line C;X1;K"a;;b" gives the fields C, X1 and K"a;b".
std::vector<std::u16string> SplitFields(std::u16string_view line)
{
    std::vector<std::u16string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == u';') {
            if (i + 1 < line.size() && line[i + 1] == u';') {
                fields.back().push_back(u';');
                ++i;
            } else {
                fields.emplace_back();
            }
            continue;
        }
        fields.back().push_back(line[i]);
    }
    return fields;
}

// A 1-based coordinate; 0 when malformed or beyond the limit.
int Coordinate(std::u16string_view digits, int limit)
{
    // At most nine digits, leading zeros included, so the sum below cannot overflow. Zero can
    // stand for failure because valid coordinates start at 1.
    if (digits.empty() || digits.size() > 9) return 0;
    long long v = 0;
    for (char16_t ch : digits) {
        if (ch < u'0' || ch > u'9') return 0;
        v = v * 10 + (ch - u'0');
    }
    return v >= 1 && v <= limit ? static_cast<int>(v) : 0;
}

}  // namespace

// Lines are handled one at a time, with the position in x and y carried between them. On failure
// the cells read so far stay in the sheet.
bool ReadSylk(const std::string& bytes, Sheet& sheet, int& error)
{
    const std::u16string text = DecodeText(bytes);
    std::size_t pos = 0;
    bool first = true;
    int x = 1, y = 1;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string::npos) end = text.size();
        const std::u16string_view line(text.data() + pos, end - pos);
        // Steps over a single line-end character. With CR LF the LF then yields an empty line,
        // which is skipped.
        pos = end + 1;
        if (line.empty()) continue;
        const auto fields = SplitFields(line);
        const std::u16string& kind = fields[0];
        if (first) {
            if (kind != u"ID") {
                error = WKS_ERR_FORMAT;
                return false;
            }
            first = false;
            continue;
        }
        if (kind == u"E") break;
        // F records are read for their X and Y alone: after F;X3;Y2 a record C;K5 puts 5 in row 1,
        // column 2, counted from 0.
        if (kind != u"C" && kind != u"F") continue;
        const std::u16string* value = nullptr;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const std::u16string& f = fields[i];
            if (f.empty()) continue;
            const std::u16string_view rest = std::u16string_view(f).substr(1);
            if (f[0] == u'X' || f[0] == u'Y') {
                const int v = Coordinate(rest, f[0] == u'X' ? WKS_MAX_COLUMNS : WKS_MAX_ROWS);
                // Coordinate does not tell a malformed number from one that is too large, so both
                // are reported as a limit error.
                if (!v) {
                    error = WKS_ERR_LIMITS;
                    return false;
                }
                (f[0] == u'X' ? x : y) = v;
            } else if (f[0] == u'K' && kind == u"C") {
                // Only remembered here, because X or Y may follow K in the same record; the cell
                // is looked up after the last field. If K occurs twice, the later one counts.
                value = &f;
            }
        }
        // A C record without a value still moves the position for the records after it.
        if (!value) continue;
        std::u16string_view k = std::u16string_view(*value).substr(1);
        Cell& cell = sheet.At(y - 1, x - 1);
        double number;
        // Quoted values are text even when they look like numbers. The outer quotes go and doubled
        // ones become single: "say ""hi""" is stored as say "hi".
        if (!k.empty() && k.front() == u'"') {
            k.remove_prefix(1);
            if (!k.empty() && k.back() == u'"') k.remove_suffix(1);
            std::u16string s;
            for (std::size_t i = 0; i < k.size(); ++i) {
                s.push_back(k[i]);
                if (k[i] == u'"' && i + 1 < k.size() && k[i + 1] == u'"') ++i;
            }
            // Resets the cell first, so that an empty quoted string also wipes a value set by an
            // earlier record.
            cell = Cell{};
            if (!s.empty()) {
                cell.type = WKS_CELL_TEXT;
                cell.text = std::move(s);
            }
        } else if (ParseNumber(k, number)) {
            cell.type = WKS_CELL_NUMBER;
            cell.number = number;
            cell.text.clear();
        } else if (!k.empty()) {
            cell.type = WKS_CELL_TEXT;  // TRUE, FALSE, #N/A and the like
            cell.text = std::u16string(k);
        }
    }
    // Still set when the text had no line with content, since a first line other than ID has
    // already returned.
    if (first) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    sheet.Trim();
    return true;
}

}  // namespace wks2
