/*
 * Keeps the text box and the three quick choices in step in both directions. Each choice remembers
 * the clause it last wrote: choosing takes that clause out of the text and joins the new one with
 * " && ". A user edit runs the other way and sets the choices from the clauses found in the text.
 * m_quiet stops the widgets' own signals from feeding back while one path updates the others. Each
 * text change recompiles and colours the box at once; OnChange fires only after the typing pause,
 * on Enter, or on a choice.
 */
#include "FilterBar.h"

#include "DisplayFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// Clauses are recognised only when they are joined by exactly this separator, spaces included, as
// WithClause writes them.
const QString kAnd = QStringLiteral(" && ");
// The colours analysers give a filter box.
const QColor kValid(0xAF, 0xFF, 0xAF);
const QColor kInvalid(0xFF, 0xAF, 0xAF);

QString DirectionClause(QChar direction)
{
    // A null direction ("T and R") gives an empty clause, which the helpers below treat as no
    // clause; 'T' gives trace.direction == "T".
    return direction.isNull() ? QString() : QStringLiteral("trace.direction == \"%1\"").arg(direction);
}

// Whether the clause stands in the text as one of its top-level terms, as a
// quick choice wrote it.
bool HasClause(const QString& text, const QString& clause)
{
    // The clause must be the whole text or be bounded by the separator, so "q931" is not found
    // inside "q931.cause_value == 16".
    return !clause.isEmpty()
           && (text == clause || text.endsWith(kAnd + clause) || text.startsWith(clause + kAnd)
               || text.contains(kAnd + clause + kAnd));
}

QString WithoutClause(QString text, const QString& clause)
{
    if (clause.isEmpty())
        return text;
    if (text == clause)
        return {};
    // Each case removes the clause along with one separator: "a && q931" gives "a", "q931 && a"
    // gives "a", and "a && q931 && b" gives "a && b". Text without the clause comes back
    // unchanged.
    if (text.endsWith(kAnd + clause))
        return text.chopped(kAnd.size() + clause.size());
    if (text.startsWith(clause + kAnd))
        return text.mid(clause.size() + kAnd.size());
    return text.replace(kAnd + clause + kAnd, kAnd);
}

// Whether "||" or "or" stands outside every parenthesis and string.
bool HasTopLevelAlternatives(const QString& text)
{
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside a string, a backslash skips the next character, so \" does not end the
            // string.
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && (QStringView(text).mid(i).startsWith(u"||") || QStringView(text).mid(i).startsWith(u" or "))) {
            return true;
        }
    }
    return false;
}

QString WithClause(const QString& text, const QString& clause)
{
    if (clause.isEmpty())
        return text;
    // Words to look for cannot join an expression: the choice takes the box.
    if (text.trimmed().isEmpty() || !LooksLikeFilterExpression(text.toStdString()))
        return clause;
    // "a || b" would bind the new term to b alone.
    return (HasTopLevelAlternatives(text) ? u'(' + text + u')' : text) + kAnd + clause;
}

} // namespace

TFilterBar::TFilterBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FilterBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);

    auto* label = new QLabel(QStringLiteral("Filter:"), this);
    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setPlaceholderText(QStringLiteral("text in Message or Data, or an expression"));
    edtFilter->setClearButtonEnabled(true);
    m_textTip = QStringLiteral("Rows whose Message or Data holds this text, or that pass an expression such as "
                               "q931.cause_value == 16 (Ctrl+L)");
    edtFilter->setToolTip(m_textTip);
    label->setBuddy(edtFilter);

    cbDirection = new QComboBox(this);
    cbDirection->setObjectName(QStringLiteral("cbDirection"));
    cbDirection->addItem(QStringLiteral("T and R"));
    cbDirection->addItem(QStringLiteral("T only"), QChar(u'T'));
    cbDirection->addItem(QStringLiteral("R only"), QChar(u'R'));
    cbDirection->setToolTip(QStringLiteral("Sent (T) or received (R) rows"));

    cbLayer3 = new QCheckBox(QStringLiteral("Layer 3 only"), this);
    cbLayer3->setObjectName(QStringLiteral("cbLayer3"));
    cbLayer3->setToolTip(QStringLiteral("Rows that carry a Q.931 message"));
    cbOneCall = new QCheckBox(QStringLiteral("This call"), this);
    cbOneCall->setObjectName(QStringLiteral("cbOneCall"));
    cbOneCall->setToolTip(QStringLiteral("Rows of the call the selected row belongs to"));

    btClose = new QToolButton(this);
    btClose->setObjectName(QStringLiteral("btCloseFilter"));
    btClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    btClose->setAutoRaise(true);
    btClose->setToolTip(QStringLiteral("Clear the filter and close the bar (Escape)"));

    layout->addWidget(label);
    layout->addWidget(edtFilter, 1);
    layout->addWidget(cbDirection);
    layout->addWidget(cbLayer3);
    layout->addWidget(cbOneCall);
    layout->addWidget(btClose);

    // Each key restarts the single-shot timer, so only the last pause reports a change.
    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    m_typing->setInterval(kTypingPauseMs);
    connect(m_typing, &QTimer::timeout, this, [this] { Changed(); });
    // The colour follows every key; the rows follow after the pause.
    connect(edtFilter, &QLineEdit::textChanged, this, [this] {
        ShowValidity();
        if (!m_quiet)
            m_typing->start();
    });
    // textEdited fires only for the user's own edits, so the choices follow typing but not the
    // text that Choose writes.
    connect(edtFilter, &QLineEdit::textEdited, this, [this] { FollowText(); });
    connect(edtFilter, &QLineEdit::returnPressed, this, [this] {
        // Enter applies pending typing at once; with nothing pending, no second report is made.
        if (m_typing->isActive())
            Changed();
    });
    connect(cbDirection, &QComboBox::currentIndexChanged, this,
            [this] { Choose(m_directionClause, DirectionClause(Direction())); });
    connect(cbLayer3, &QCheckBox::toggled, this,
            [this](bool on) { Choose(m_layer3Clause, on ? QStringLiteral("q931") : QString()); });
    connect(cbOneCall, &QCheckBox::toggled, this, [this](bool on) {
        if (m_quiet)
            return;
        // This is read as (on && CallExpression) ? CallExpression() : empty, so an unset callback
        // counts the same as a row with no call.
        const QString clause = on && CallExpression ? CallExpression() : QString();
        if (on && clause.isEmpty()) {
            // Unticking here re-enters this handler, which returns at the m_quiet check that
            // DropOneCall sets.
            DropOneCall();
            return;
        }
        Choose(m_callClause, clause);
    });
    connect(btClose, &QToolButton::clicked, this, [this] {
        if (OnClose)
            OnClose();
    });
}

TFilterBar::~TFilterBar() = default;

QString TFilterBar::Text() const
{
    return edtFilter->text();
}

QChar TFilterBar::Direction() const
{
    return cbDirection->currentData().toChar();
}

bool TFilterBar::Layer3Only() const
{
    return cbLayer3->isChecked();
}

bool TFilterBar::OneCall() const
{
    return cbOneCall->isChecked();
}

std::shared_ptr<const TDisplayFilter> TFilterBar::Expression() const
{
    return m_expression;
}

QString TFilterBar::ExpressionError() const
{
    return m_error;
}

void TFilterBar::ClearChoices()
{
    // Quiet while each widget is reset, so their signals report nothing; the single Changed after
    // m_quiet is cleared reports once.
    m_quiet = true;
    edtFilter->clear();
    cbDirection->setCurrentIndex(0);
    cbLayer3->setChecked(false);
    cbOneCall->setChecked(false);
    m_directionClause.clear();
    m_layer3Clause.clear();
    m_callClause.clear();
    m_quiet = false;
    Changed();
}

void TFilterBar::DropOneCall()
{
    m_quiet = true;
    cbOneCall->setChecked(false);
    // SetTextQuietly restores the true m_quiet it finds, so the cleared box still recompiles its
    // validity but reports no change.
    SetTextQuietly(WithoutClause(Text(), m_callClause));
    m_callClause.clear();
    m_quiet = false;
}

void TFilterBar::PickCall(const QString& expression)
{
    // The box is ticked quietly so its handler does not ask CallExpression; Choose then writes the
    // expression that was passed in.
    m_quiet = true;
    cbOneCall->setChecked(!expression.isEmpty());
    m_quiet = false;
    Choose(m_callClause, expression);
}

void TFilterBar::FocusText()
{
    show();
    edtFilter->setFocus(Qt::ShortcutFocusReason);
    edtFilter->selectAll();
}

void TFilterBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && OnClose) {
        OnClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFilterBar::Changed()
{
    m_typing->stop();
    if (!m_quiet && OnChange)
        OnChange();
}

void TFilterBar::Choose(QString& clause, const QString& now)
{
    // Doing nothing while quiet keeps choices set by FollowText or ClearChoices from rewriting the
    // text.
    if (m_quiet)
        return;
    // The old clause leaves the text before the remembered clause is replaced, so it can still be
    // found.
    QString text = WithoutClause(Text(), clause);
    clause = now;
    SetTextQuietly(WithClause(text, now));
    Changed();
}

void TFilterBar::FollowText()
{
    const QString text = Text();
    m_quiet = true;
    int direction = 0;
    // The last matching direction wins; index 0 ("T and R") stays when neither clause is present.
    for (int index = 1; index < cbDirection->count(); ++index)
        if (HasClause(text, DirectionClause(cbDirection->itemData(index).toChar())))
            direction = index;
    cbDirection->setCurrentIndex(direction);
    m_directionClause = DirectionClause(Direction());
    cbLayer3->setChecked(HasClause(text, QStringLiteral("q931")));
    m_layer3Clause = Layer3Only() ? QStringLiteral("q931") : QString();
    // A call's clause cannot be recognised from typed text alone, so the box is only unticked when
    // its clause is gone, never ticked.
    if (!HasClause(text, m_callClause)) {
        cbOneCall->setChecked(false);
        m_callClause.clear();
    }
    m_quiet = false;
}

void TFilterBar::SetTextQuietly(const QString& text)
{
    // Saving and restoring the flag lets callers that are already quiet stay quiet afterwards.
    const bool quiet = m_quiet;
    m_quiet = true;
    edtFilter->setText(text);
    m_quiet = quiet;
}

void TFilterBar::ShowValidity()
{
    const std::string text = Text().toStdString();
    m_isExpression = LooksLikeFilterExpression(text);
    m_expression.reset();
    m_error.clear();
    QPalette palette = edtFilter->style()->standardPalette();
    if (m_isExpression) {
        // Compiled only when the text looks like an expression; a shared pointer lets a holder of
        // Expression() keep its filter after the box recompiles.
        auto filter = std::make_shared<TDisplayFilter>(TDisplayFilter::Compile(text));
        if (filter->IsValid())
            m_expression = std::move(filter);
        else
            m_error = QString::fromStdString(filter->Error());
        palette.setColor(QPalette::Base, m_error.isEmpty() ? kValid : kInvalid);
        palette.setColor(QPalette::Text, Qt::black);
    }
    // Words to look for get the default palette; only expressions are coloured.
    edtFilter->setPalette(m_isExpression ? palette : QPalette());
    edtFilter->setToolTip(m_error.isEmpty() ? m_textTip : m_error);
}
