// A small form engine: a vertically scrolling column of rows (headers, labelled switches,
// buttons, rows that open a further page, descriptions, separators) that a layout callback adds
// one below the other, and nested pages that slide in from the right and back out. From the
// keyboard every switch and tappable row is a Tab stop; Up and Down move between them within the
// page, scrolling the row into view.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>

#include "ui/Animation.h"

namespace app {

// The on/off switch of a settings row, in the app's tint colour.
class SwitchControl : public QAbstractButton {
public:
    explicit SwitchControl(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {51, 31}; }
    // Sets the state without reporting a change.
    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
};

class SettingsView : public QWidget {
public:
    using Block = std::function<void()>;
    using ShouldChangeBlock = std::function<bool(const QString& title, bool on)>;
    using CustomBackButtonBlock = std::function<void(Block back, SettingsView* parent)>;

    explicit SettingsView(QWidget* parent = nullptr);

    // Spacing in points: 0.96 of the phone values on this (desktop) screen.
    static double spacingMultiplier() { return 0.96; }
    static double defaultBorderOffset() { return 20 * spacingMultiplier(); }
    static double defaultSwitchSpacing() { return 18 * spacingMultiplier(); }
    static double defaultSpacing() { return 4 * spacingMultiplier(); }

    Block changedBlock;
    ShouldChangeBlock shouldChangeBlock;
    CustomBackButtonBlock customBackButtonBlock;

    // Setting the layout builds the page at once (rows already there stay).
    void setLayout(Block layout);
    bool hasLayout() const { return static_cast<bool>(layout_); }
    double layoutOffset() const { return layoutOffset_; }
    QWidget* contentView() const { return content_; }
    QScrollArea* scrollView() const { return scroll_; }

    // Placing a row below the last one, with spacing before and after and an optional tap target
    // covering the row and both spacings.
    void addSettingsView(QWidget* row, double before, double after, std::function<void(QWidget*)> tap = {});
    void addSettingsView(QWidget* row) { addSettingsView(row, defaultSpacing(), defaultSpacing()); }

    QWidget* addLabel(const QString& title, const QString& description = {});
    QLabel* addHeader(const QString& text);
    QLabel* addDescription(const QString& text);
    QWidget* addSeparator();
    QWidget* addButton(const QString& title, const QString& description, Block block);
    SwitchControl* addSwitch(const QString& title, const QString& description, std::function<bool()> get,
                             std::function<void(bool)> set);
    // A row with a disclosure mark and a value text; a tap runs the block.
    QWidget* addAdditionalSettingsView(const QString& title, const QString& description, const QString& text,
                                       Block block);

    // A row's mark, 44 x 44, not pressable, in the foreground colour at 0.6.
    enum class Accessory : int { DisclosureIndicator = 1, Checkmark = 3 };
    QAbstractButton* addAccessory(Accessory type);
    // A choice row: its value text is the option whose value the getter answers; a tap opens a
    // page named by the title listing the options (addCheckboxRows), and coming back the value
    // text follows the choice. The three lists run in parallel.
    using OptionGet = std::function<int()>;
    using OptionSet = std::function<void(int)>;
    QWidget* addCheckbox(const QString& title, const QString& description, const QStringList& options,
                         const QStringList& optionDescriptions, const QList<int>& optionValues, OptionGet get,
                         OptionSet set);
    // The options, one row each, the chosen one checked, then the chosen option's description.
    // A tap checks its row, shows its description and hands its value to the setter (neither
    // shouldChangeBlock nor changedBlock is asked). A getter answering no option's value leaves
    // every row unchecked and the description empty.
    void addCheckboxRows(const QString& title, const QString& description, const QStringList& options,
                         const QStringList& optionDescriptions, const QList<int>& optionValues, OptionGet get,
                         OptionSet set);

    // The blurred backdrop: shown or hidden with the flag (a page makes none itself).
    void setUseBlurBackground(bool use);
    bool useBlurBackground() const { return useBlurBackground_; }
    void setEffectView(QWidget* view);
    QWidget* effectView() const { return effectView_; }
    // Fades the whole view in (from 0 to 1) or out (from 1 to 0) on the page spring, then runs
    // the completion.
    void animateSettingsView(bool show, std::function<void(bool)> completion = {});

    // A new page reporting to this page's callbacks.
    SettingsView* defaultSettingsView();
    // Slides the page in over this one while this one fades out; its back action fades it out
    // as it slides away and this one fades in again (a spring of 0.6 s, damping 0.8, velocity 1).
    void animateAdditionalSettingsView(SettingsView* page, const QString& name, Block backBlock = {});
    static constexpr double kSpringDuration = 0.6, kSpringDamping = 0.8, kSpringVelocity = 1.0;
    // A view's alpha (1 unless it was faded).
    static double alphaOf(const QWidget* widget);
    // The page's Tab stops (switches and tappable rows) from the top down.
    QList<QWidget*> focusableRows() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int rowWidth() const;
    // Up or Down from a row: the focus to the row above or below (none past the ends).
    bool moveRowFocus(bool down);

    QScrollArea* scroll_;
    QWidget* content_;
    Block layout_;
    double layoutOffset_ = 0;
    QPointer<ui::ViewAnimation> slide_;  // this page's own slide in or out
    bool useBlurBackground_ = false;
    QPointer<QWidget> effectView_;
};

}  // namespace app
