// The area section of the main dialog: the three modes (the layer's whole
// extent, a circle around a point, a box), the checks of the typed numbers,
// the bounds sent to the page, and the fields kept between runs.
#include "CorlaDlg.h"

#include "Exceptions.h"

#include <commonlib/AlmostEqual.h>
#include <commonlib/StringConvert.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QToolTip>

#include <functional>

namespace corla {
namespace {

// ThrowInternal and Guarded get this path together with __LINE__, so it has to be changed when the
// file moves.
constexpr const char16_t* kCorlaDlgAreaSource = u"src/CorlaDlgArea.cpp";

// Kilometres in a mile, as the stored radii have always been converted.
constexpr double kKmPerMile = 1.6093635698609998;

// MakeFieldCheck fills %1 and %2 from the ends of the field's validator, so the range shown cannot
// drift from the range checked. The centre's longitude shares this text with West and East.
const QString kLongitudeError =
    QStringLiteral("This field is required, please enter a valid Longitude from %1 to %2.\nEast cannot equal West");
const QString kLatitudeError =
    QStringLiteral("This field is required, please enter a valid Latitude from %1 to %2.\nNorth cannot equal South.");
const QString kRadiusError = QStringLiteral("This field is required, please enter a valid decimal number from %1 to %2");

// A double validator that also takes "-" and "." as a start, reads numbers
// outside its locale in C form, and asks a predicate about acceptable texts.
class StricterDoubleValidator : public QDoubleValidator {
public:
    // The 15 caps the digits after the decimal point. Without a predicate each number in range is
    // acceptable, which is what the centre fields use.
    StricterDoubleValidator(double bottom, double top, QObject* parent,
                            std::function<bool(const QString&)> predicate = [](const QString&) { return true; })
        : QDoubleValidator(bottom, top, 15, parent), m_predicate(std::move(predicate))
    {
        setNotation(QDoubleValidator::StandardNotation);
    }

    // The order of the tests matters. Starts of a number are settled first, against the lower
    // bound: "-" is Intermediate for a latitude (bottom -90) but Invalid for the radius (bottom
    // 0.001), while "." passes as a start for both. The predicate comes last, so it sees only
    // texts that already read as a number in range.
    State validate(QString& text, int& position) const override
    {
        if (text.isEmpty()) return Intermediate;
        if (text == QLatin1String(".")) return bottom() < 1 ? Intermediate : Invalid;
        if (text == QLatin1String("-") || text == QLatin1String("-.")) return bottom() < 0 ? Intermediate : Invalid;
        const State base = QDoubleValidator::validate(text, position);
        if (base == Intermediate) return Intermediate;
        if (base == Invalid) {
            // A text the base class refuses gets a second reading in C form, unless the locale is
            // C already and that would change nothing. NumberText writes a "." whatever the
            // locale, so under a decimal comma the dialog's own "12.5" may need this. The range
            // has to be tested again here, since the base class gave no verdict on the value.
            if (locale() == QLocale::c()) return Invalid;
            double value = 0;
            if (!shr::StringToDouble(shr::GString(text.toStdU16String()), value) || value < bottom() || value > top())
                return Invalid;
        }
        return m_predicate(text) ? Acceptable : Invalid;
    }

private:
    std::function<bool(const QString&)> m_predicate;
};

// Fourteen significant digits drop the noise of binary fractions: 0.1 + 0.2 becomes "0.3".
// QString::number ignores the system locale, which is why FieldValue and the validator also read C
// form.
QString NumberText(double value) { return QString::number(value, 'G', 14); }

bool DiffersFrom(const QString& text, const QLineEdit* other)
{
    return !shr::AlmostEqual(text.toDouble(), other->text().toDouble(), 1);
}

}  // namespace

namespace {

// The validator and the error text of a field.
struct FieldCheck {
    // The validator also has the field as its QObject parent. Destroying it through this pointer
    // takes it off the parent's child list, so it is deleted once.
    std::unique_ptr<StricterDoubleValidator> validator;
    QString error;
};

// Builds a fresh validator on each call and never installs it on the field, so a wrong character
// can still be typed and is only reported. A new number field needs a branch here before
// CheckField or ShowFieldError may be called on it.
FieldCheck MakeFieldCheck(const CorlaDlgForm& ui, QLineEdit* field)
{
    // Only the pointer to the opposite side is captured. Its text is read when validate runs, so
    // the comparison uses what that box holds at that moment.
    auto differs = [](const QLineEdit* other) {
        return [other](const QString& text) { return DiffersFrom(text, other); };
    };
    FieldCheck check;
    if (field == ui.arealExtBoundWest) {
        check = {std::make_unique<StricterDoubleValidator>(-360, 360, field, differs(ui.arealExtBoundEast)), kLongitudeError};
    } else if (field == ui.arealExtBoundEast) {
        check = {std::make_unique<StricterDoubleValidator>(-360, 360, field, differs(ui.arealExtBoundWest)), kLongitudeError};
    } else if (field == ui.arealExtBoundNorth) {
        check = {std::make_unique<StricterDoubleValidator>(-90, 90, field, differs(ui.arealExtBoundSouth)), kLatitudeError};
    } else if (field == ui.arealExtBoundSouth) {
        check = {std::make_unique<StricterDoubleValidator>(-90, 90, field, differs(ui.arealExtBoundNorth)), kLatitudeError};
    } else if (field == ui.arealExtCenterLat) {
        check = {std::make_unique<StricterDoubleValidator>(-90, 90, field), kLatitudeError};
    } else if (field == ui.arealExtCenterLong) {
        check = {std::make_unique<StricterDoubleValidator>(-360, 360, field), kLongitudeError};
    } else if (field == ui.arealExtCenterRadius) {
        check = {std::make_unique<StricterDoubleValidator>(0.001, 20000, field), kRadiusError};
    } else {
        ThrowInternal(kCorlaDlgAreaSource, __LINE__, u"No validator for this widget.");
    }
    // The two-argument arg replaces both places in one pass. The radius, for example, ends up with
    // "from 0.001 to 20000".
    check.error = check.error.arg(QString::number(check.validator->bottom(), 'g', 6),
                                  QString::number(check.validator->top(), 'g', 6));
    return check;
}

}  // namespace

void CorlaDlg::ConnectAreaControls()
{
    // Qt emits clicked for the user's clicks but not for setChecked. Code that switches the mode
    // itself must therefore enable the fields and send the area on its own, as
    // OnBoundsChangeFromJS does.
    connect(m_ui.arealExtCenter, &QRadioButton::clicked, this, &CorlaDlg::OnBoundsChangeByCenter);
    connect(m_ui.arealExtDataSrc, &QRadioButton::clicked, this, &CorlaDlg::OnBoundsChangeByLayer);
    for (QRadioButton* mode : {m_ui.arealExtCenter, m_ui.arealExtDataSrc, m_ui.arealExtBound})
        connect(mode, &QRadioButton::clicked, this, &CorlaDlg::OnBoundsEnable);

    // The units are added before currentIndexChanged is connected further down. The first item
    // moves the index from -1 to 0, which would otherwise call OnBoundsChangeByCenter during
    // set-up.
    m_ui.arealExtCenterRadiusUnits->addItem(QStringLiteral("Kilometers"));
    m_ui.arealExtCenterRadiusUnits->addItem(QStringLiteral("Miles"));
    // Index 1 means miles in CenterMap, in RestoreBounds and in the stored "radiusUnits", so the
    // order of the two items must not change.
    if (m_ui.arealExtCenterRadiusUnits->itemText(1) != QLatin1String("Miles"))
        ThrowInternal(kCorlaDlgAreaSource, __LINE__, u"The radius units lack Miles.");

    for (QLineEdit* field : {m_ui.arealExtCenterRadius, m_ui.arealExtCenterLat, m_ui.arealExtCenterLong}) {
        // A circle is sent when an edit is finished, by Return or loss of focus. The typing itself
        // only drives the error tooltip, because OnLatLongEdited ends in OnBoundsChange, which
        // returns at once in centre mode.
        connect(field, &QLineEdit::editingFinished, this, &CorlaDlg::OnBoundsChangeByCenter);
        connect(field, &QLineEdit::textEdited, this, &CorlaDlg::OnLatLongEdited);
    }
    connect(m_ui.arealExtCenterRadiusUnits, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CorlaDlg::OnBoundsChangeByCenter);

    connect(m_ui.arealExtBound, &QRadioButton::clicked, this, &CorlaDlg::OnBoundsChange);
    for (QLineEdit* field : {m_ui.arealExtBoundWest, m_ui.arealExtBoundEast, m_ui.arealExtBoundNorth, m_ui.arealExtBoundSouth}) {
        connect(field, &QLineEdit::editingFinished, this, &CorlaDlg::OnBoundsChange);
        // A box, unlike a circle, is also sent while the user types, as soon as the four sides are
        // acceptable together. textEdited stays silent on setText, so filling the boxes from code
        // does not start this.
        connect(field, &QLineEdit::textEdited, this, &CorlaDlg::OnLatLongEdited);
    }
}

// Validates a copy of the text, so the field is left as typed. The result is a QValidator::State
// as an int, and for West, East, North and South it also depends on the opposite box.
int CorlaDlg::CheckField(QLineEdit* field)
{
    const FieldCheck check = MakeFieldCheck(m_ui, field);
    QString text = field->text();
    int position = 0;
    return check.validator->validate(text, position);
}

void CorlaDlg::ShowFieldError(QLineEdit* field)
{
    const FieldCheck check = MakeFieldCheck(m_ui, field);
    // The focus moves first, because Qt takes down a showing tooltip when the focus changes.
    field->setFocus(Qt::OtherFocusReason);
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), check.error, field);
}

// Reads by the system locale first, then in C form, so "12,5" under a decimal comma and "12.5" in
// C form both give 12.5. A text neither can read gives 0, so callers run CheckField beforehand.
double CorlaDlg::FieldValue(QLineEdit* field)
{
    bool ok = false;
    const double value = QLocale::system().toDouble(field->text(), &ok);
    return ok ? value : QLocale::c().toDouble(field->text());
}

void CorlaDlg::OnLatLongEdited(QString value)
{
    if (value.isEmpty()) return;
    auto* field = qobject_cast<QLineEdit*>(sender());
    if (!field) return;
    // Only Invalid brings up the error; a half-typed number passes quietly. Typing "-5" into West
    // first gives "-", which is Intermediate: no tooltip, but BoxMap is empty and OK goes off.
    // With "5" added the box can be sent.
    if (CheckField(field) == QValidator::Invalid) {
        ShowFieldError(field);
        return;
    }
    QToolTip::hideText();
    OnBoundsChange();
}

// Stops at the first field that is not acceptable and leaves the focus and the tooltip there.
// Intermediate fails here too, so an empty field is refused, though it raises no error during
// typing.
bool CorlaDlg::ValidateFields(std::initializer_list<QLineEdit*> fields)
{
    for (QLineEdit* field : fields) {
        if (CheckField(field) != QValidator::Acceptable) {
            ShowFieldError(field);
            return false;
        }
        QToolTip::hideText();
        OnBoundsChange();
    }
    return true;
}

// Passes at once outside box mode, as ValidateCenterFields does outside centre mode, so both can
// be called without asking for the mode.
bool CorlaDlg::ValidateBoxFields()
{
    if (!m_ui.arealExtBound->isChecked()) return true;
    return ValidateFields({m_ui.arealExtBoundWest, m_ui.arealExtBoundEast, m_ui.arealExtBoundNorth, m_ui.arealExtBoundSouth});
}

bool CorlaDlg::ValidateCenterFields()
{
    if (!m_ui.arealExtCenter->isChecked()) return true;
    return ValidateFields({m_ui.arealExtCenterRadius, m_ui.arealExtCenterLat, m_ui.arealExtCenterLong});
}

// An empty map is the signal for "not usable" that SendArea and AreaReady test. The mode is not
// looked at, which lets StoreBounds save the box in any mode. Opposite sides must differ, but
// their order is not checked: West 170 with East -170 passes.
QVariantMap CorlaDlg::BoxMap()
{
    for (QLineEdit* field : {m_ui.arealExtBoundWest, m_ui.arealExtBoundEast, m_ui.arealExtBoundNorth, m_ui.arealExtBoundSouth})
        if (CheckField(field) != QValidator::Acceptable) return {};
    return {{QStringLiteral("west"), FieldValue(m_ui.arealExtBoundWest)},
            {QStringLiteral("east"), FieldValue(m_ui.arealExtBoundEast)},
            {QStringLiteral("north"), FieldValue(m_ui.arealExtBoundNorth)},
            {QStringLiteral("south"), FieldValue(m_ui.arealExtBoundSouth)}};
}

// The radius leaves here in kilometres whatever the unit shown, so 10 miles gives about 16.09. The
// limits of 0.001 and 20000 apply to the number as typed, before the conversion.
QVariantMap CorlaDlg::CenterMap()
{
    for (QLineEdit* field : {m_ui.arealExtCenterRadius, m_ui.arealExtCenterLong, m_ui.arealExtCenterLat})
        if (CheckField(field) != QValidator::Acceptable) return {};
    const double radius = FieldValue(m_ui.arealExtCenterRadius);
    return {{QStringLiteral("lat"), FieldValue(m_ui.arealExtCenterLat)},
            {QStringLiteral("lon"), FieldValue(m_ui.arealExtCenterLong)},
            {QStringLiteral("radiusKm"), m_ui.arealExtCenterRadiusUnits->currentIndex() == 1 ? radius * kKmPerMile : radius}};
}

void CorlaDlg::SetOkEnabled(bool enabled) { m_ui.okCancelBox->button(QDialogButtonBox::Ok)->setEnabled(enabled); }

// The layer mode has no numbers to check, so it is ready by itself; the layer is tested separately
// in SetOkFromCurrent.
bool CorlaDlg::AreaReady()
{
    if (m_ui.arealExtCenter->isChecked()) return !CenterMap().isEmpty();
    if (m_ui.arealExtBound->isChecked()) return !BoxMap().isEmpty();
    return true;
}

void CorlaDlg::SetOkFromCurrent()
{
    SetOkEnabled(!m_currentDataSource.url.isEmpty() && CurrentLayerSelected() && AreaReady() &&
                 !GetFixedScales().isEmpty());
}

void CorlaDlg::OnBoundsChangeByLayer()
{
    if (!m_ui.arealExtDataSrc->isChecked()) return;
    emit SetBoundsLayer(DataSourceToMap(m_currentDataSource), LayerToMap(m_currentLayer));
    // The scales are refreshed before OK is decided, because SetOkFromCurrent asks GetFixedScales.
    // SendArea keeps the same order.
    RefreshScales();
    SetOkFromCurrent();
}

// Runs send before it returns and does not keep it, so the callers' lambdas may capture their
// local maps by reference. An empty area is not sent and only turns OK off.
void CorlaDlg::SendArea(const QVariantMap& area, const std::function<void()>& send)
{
    if (area.isEmpty()) {
        SetOkEnabled(false);
        return;
    }
    send();
    RefreshScales();
    SetOkFromCurrent();
}

void CorlaDlg::OnBoundsChangeByCenter()
{
    if (!m_ui.arealExtCenter->isChecked()) return;
    const QVariantMap center = CenterMap();
    SendArea(center, [&] { emit SetBoundsCenter(center); });
}

void CorlaDlg::OnBoundsChange()
{
    // This guard lets the shared paths, such as OnLatLongEdited and ValidateFields, call here
    // without knowing the mode.
    if (!m_ui.arealExtBound->isChecked()) return;
    const QVariantMap box = BoxMap();
    SendArea(box, [&] { emit SetBounds(box, true); });
}

// Follows the radio buttons: one group of fields is enabled in its own mode, and neither is in the
// layer mode.
void CorlaDlg::OnBoundsEnable()
{
    const bool center = m_ui.arealExtCenter->isChecked();
    for (QWidget* widget : std::initializer_list<QWidget*>{m_ui.arealExtCenterRadius, m_ui.arealExtCenterRadiusUnits,
                                                           m_ui.arealExtCenterLat, m_ui.arealExtCenterLong})
        widget->setEnabled(center);
    const bool box = m_ui.arealExtBound->isChecked();
    for (QLineEdit* field : {m_ui.arealExtBoundWest, m_ui.arealExtBoundEast, m_ui.arealExtBoundNorth, m_ui.arealExtBoundSouth})
        field->setEnabled(box);
}

void CorlaDlg::OnBoundsChangeFromJS(QVariantMap boundsLL)
{
    Guarded(kCorlaDlgAreaSource, __LINE__, [&] {
        // A key missing from the map reads as 0.
        auto side = [&](const char* key) { return boundsLL.value(QLatin1String(key)).toDouble(); };
        // Neither setChecked nor setText sets off the slots connected to clicked and textEdited,
        // hence the two explicit calls at the end. All four sides are in place before
        // OnBoundsChange, so it never checks a mix of old and new ones.
        m_ui.arealExtBound->setChecked(true);
        m_ui.arealExtBoundWest->setText(NumberText(side("west")));
        m_ui.arealExtBoundEast->setText(NumberText(side("east")));
        m_ui.arealExtBoundNorth->setText(NumberText(side("north")));
        m_ui.arealExtBoundSouth->setText(NumberText(side("south")));
        OnBoundsEnable();
        OnBoundsChange();
    });
}

// Fills the fields from the settings first, then lets m_extents override the box and choose the
// mode. No bounds are sent from here. Keys that were never stored read as 0.
void CorlaDlg::RestoreBounds()
{
    auto settings = OpenDialogSettings();
    settings->beginGroup(QStringLiteral("dialogstate"));
    auto stored = [&](const char* key) { return settings->value(QLatin1String(key)).toDouble(); };
    m_ui.arealExtBoundWest->setText(NumberText(stored("westBound")));
    m_ui.arealExtBoundEast->setText(NumberText(stored("eastBound")));
    m_ui.arealExtBoundNorth->setText(NumberText(stored("northBound")));
    m_ui.arealExtBoundSouth->setText(NumberText(stored("southBound")));

    const int units = settings->value(QStringLiteral("radiusUnits")).toInt();
    const double radiusKm = stored("radiusKm");
    // The stored radius is in kilometres and the unit is kept apart, so miles are divided back by
    // the factor CenterMap multiplied with: 10 miles is stored as about 16.09 and shown as 10
    // again.
    m_ui.arealExtCenterRadius->setText(NumberText(units == 1 ? radiusKm / kKmPerMile : radiusKm));
    m_ui.arealExtCenterLong->setText(NumberText(stored("lon")));
    m_ui.arealExtCenterLat->setText(NumberText(stored("lat")));
    {
        // The index is restored without sending bounds.
        const QSignalBlocker quiet(m_ui.arealExtCenterRadiusUnits);
        m_ui.arealExtCenterRadiusUnits->setCurrentIndex(units);
    }

    // Written as negated comparisons so that NaN, like an empty or reversed extent, falls back to
    // the layer mode. The stored numbers then stay in the box fields.
    if (!(m_extents.x0 < m_extents.x1) || !(m_extents.y0 < m_extents.y1)) {
        m_ui.arealExtDataSrc->setChecked(true);
        return;
    }
    m_ui.arealExtBound->setChecked(true);
    m_ui.arealExtBoundWest->setText(NumberText(m_extents.x0));
    m_ui.arealExtBoundEast->setText(NumberText(m_extents.x1));
    m_ui.arealExtBoundNorth->setText(NumberText(m_extents.y1));
    m_ui.arealExtBoundSouth->setText(NumberText(m_extents.y0));
    // setChecked does not run OnBoundsEnable, so the box fields, which setupUi creates disabled,
    // are enabled by hand.
    for (QLineEdit* field : {m_ui.arealExtBoundWest, m_ui.arealExtBoundEast, m_ui.arealExtBoundNorth, m_ui.arealExtBoundSouth})
        field->setEnabled(true);
}

// Saves box and circle whatever the mode. The group and the keys must match those in
// RestoreBounds.
void CorlaDlg::StoreBounds()
{
    const QVariantMap box = BoxMap();
    const QVariantMap center = CenterMap();
    auto settings = OpenDialogSettings();
    settings->beginGroup(QStringLiteral("dialogstate"));
    // A map that is empty (a field not acceptable) stores invalid values,
    // which read back as 0.
    settings->setValue(QStringLiteral("westBound"), box.value(QStringLiteral("west")));
    settings->setValue(QStringLiteral("eastBound"), box.value(QStringLiteral("east")));
    settings->setValue(QStringLiteral("northBound"), box.value(QStringLiteral("north")));
    settings->setValue(QStringLiteral("southBound"), box.value(QStringLiteral("south")));
    settings->setValue(QStringLiteral("radiusKm"), center.value(QStringLiteral("radiusKm")));
    settings->setValue(QStringLiteral("lat"), center.value(QStringLiteral("lat")));
    settings->setValue(QStringLiteral("lon"), center.value(QStringLiteral("lon")));
    settings->setValue(QStringLiteral("radiusUnits"), m_ui.arealExtCenterRadiusUnits->currentIndex());
}

}  // namespace corla
