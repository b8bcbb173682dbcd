// Stands in for the message boxes of the error reporter: keeps what each box
// would have shown and answers it from a script of buttons, then with a
// default answer. InstalledPresenter puts one in place for its own life.
#pragma once

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plotix_test {

class RecordingPresenter : public plotix_err::IMessagePresenter {
public:
    explicit RecordingPresenter(int defaultAnswer = IDOK) : answer(defaultAnswer) {}

    int ShowMessageBox(const CString& text, const CString& caption, UINT style, QWidget*) override
    {
        texts.push_back(text);
        captions.push_back(caption);
        styles.push_back(style);
        if (allowRepeats) plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        if (whileShown) whileShown();
        if (answers.empty()) return answer;
        const int next = answers.front();
        answers.pop_front();
        return next;
    }
    void Beep(UINT type) override { beeps.push_back(type); }

    // The texts in UTF-8; the one at i, the last one (empty when none).
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> out;
        for (const CString& t : texts) out.push_back(t.ToUtf8());
        return out;
    }
    std::string Text(std::size_t i) const { return i < texts.size() ? texts[i].ToUtf8() : std::string(); }
    std::string Last() const { return texts.empty() ? std::string() : texts.back().ToUtf8(); }
    // How many boxes held the part of a text.
    int Count(std::string_view part) const
    {
        int n = 0;
        for (const CString& t : texts) n += t.ToUtf8().find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Saw(std::string_view part) const { return Count(part) > 0; }
    // The MB_ICON bits of box i.
    UINT Icon(std::size_t i) const { return i < styles.size() ? styles[i] & MB_ICONMASK : 0; }
    // Forgets the boxes and beeps so far; the script stays.
    void Clear()
    {
        texts.clear();
        captions.clear();
        styles.clear();
        beeps.clear();
    }

    // One entry per box shown, in order.
    std::vector<CString> texts;
    std::vector<CString> captions;
    std::vector<UINT> styles;  // the MB_ bits of buttons and icon
    std::vector<UINT> beeps;
    std::deque<int> answers;  // the buttons pressed in the next boxes, in turn
    int answer;               // pressed once the script is used up
    // Runs while a box is up, to look at what the program holds then.
    std::function<void()> whileShown;
    // Lets the reporter show the same error again after each box (else it
    // holds back a repeat of the last one).
    bool allowRepeats = false;
};

// What an InstalledPresenter changes besides the presenter: kShowBoxes
// switches the reporter's boxes on, kAllowRepeats lets every repeat of an
// error show.
enum PresenterOptions : unsigned { kShowBoxes = 1, kAllowRepeats = 2 };

// A recording presenter in place from its making to its end, when the
// previous presenter and the reporter's flags come back. It starts with a
// repeat of the last error allowed.
class InstalledPresenter : public RecordingPresenter {
public:
    explicit InstalledPresenter(unsigned options = 0, int defaultAnswer = IDOK)
        : RecordingPresenter(defaultAnswer), m_previous(plotix_err::SetMessagePresenter(this)),
          m_flags(0, (options & kShowBoxes) ? plotix_err::CErrorReporter::FLAG_SHOW_BOXES : 0u)
    {
        allowRepeats = (options & kAllowRepeats) != 0;
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
    }
    ~InstalledPresenter() override { plotix_err::SetMessagePresenter(m_previous); }
    InstalledPresenter(const InstalledPresenter&) = delete;
    InstalledPresenter& operator=(const InstalledPresenter&) = delete;

private:
    plotix_err::IMessagePresenter* m_previous;
    ScopedErrorReporterFlags m_flags;
};

}  // namespace plotix_test
