#pragma once
// The bar above the trace list that narrows it. Its box takes either words
// to look for in Message and Data, or a display-filter expression
// (q931.cause_value == 16): text that names a known field or protocol is
// taken as an expression, and the box turns green when it is valid, red when
// not. The quick choices (direction, layer 3 only, the call of the selected
// row) write the expressions they stand for into the box, so what is filtered
// is always there to read. Typing is applied after a short pause, so a
// million rows are not filtered once per key.

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTimer;
class QToolButton;
class TDisplayFilter;

class TFilterBar : public QWidget {
public:
    static constexpr int kTypingPauseMs = 200;

    explicit TFilterBar(QWidget* parent = nullptr);
    ~TFilterBar() override;

    QString Text() const;
    // 'T', 'R', or null for both.
    QChar Direction() const;
    bool Layer3Only() const;
    bool OneCall() const;

    // Whether the box holds an expression rather than words to look for.
    bool IsExpression() const { return m_isExpression; }
    // The box's expression compiled, when it is one and valid; else null.
    std::shared_ptr<const TDisplayFilter> Expression() const;
    // Why the box's expression is not valid; empty when it is, or is none.
    QString ExpressionError() const;

    // Empties every choice; one change reported.
    void ClearChoices();
    // Unticks "This call" (its call is gone) and takes its expression out of
    // the box, without a change reported.
    void DropOneCall();
    // A call picked elsewhere (the Calls panel): its expression takes the
    // place of "This call"'s, which ticks; an empty one unticks it. One
    // change reported.
    void PickCall(const QString& expression);
    // Shows the bar with the text field focused.
    void FocusText();

    // A choice changed (typing: after the pause).
    std::function<void()> OnChange;
    // The bar asks to be closed (Escape, its close button).
    std::function<void()> OnClose;
    // The expression of the selected row's call, asked when "This call" is
    // ticked; empty when the row belongs to no call (the box unticks then).
    std::function<QString()> CallExpression;

    QLineEdit* edtFilter = nullptr;
    QComboBox* cbDirection = nullptr;
    QCheckBox* cbLayer3 = nullptr;
    QCheckBox* cbOneCall = nullptr;
    QToolButton* btClose = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Changed();
    // A quick choice changed: its old expression leaves the box, its new one
    // joins what is there.
    void Choose(QString& clause, const QString& now);
    // The user edited the box: the quick choices follow what it says.
    void FollowText();
    void ShowValidity();
    void SetTextQuietly(const QString& text);

    QTimer* m_typing = nullptr;
    bool m_quiet = false;
    // What each quick choice last wrote into the box.
    QString m_directionClause;
    QString m_layer3Clause;
    QString m_callClause;
    bool m_isExpression = false;
    std::shared_ptr<const TDisplayFilter> m_expression;
    QString m_error;
    QString m_textTip;
};
