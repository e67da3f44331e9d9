// The developer panel for tuning the engine's parameters by hand, built over the render view's
// container: a scrolling list with one slider per parameter (catalogue order), a filter field, and
// eight commands over the clipboard ("Save", "Load", "Undo", "Defaults", "Export", "Store", "Apply",
// "Replace"). Values go to the engine through the render view's parameter interface; the tuning text
// is that of TuningText.h. Every operation runs on the main thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class QWidget;

namespace parameters {
class AdjustmentTarget;
}

namespace render_view {

class TuningPanel : public QObject {
public:
    struct Hooks {
        // Whether the view's frame ticker runs (then a released slider applies without a redraw).
        std::function<bool()> isAnimating;
        // Told after each applied change that is followed by a redraw.
        std::function<void()> adjustmentFinished;
        // Shows a message; by default a window-modal message box that does not block the caller.
        std::function<void(const QString& title, const QString& message)> alert;
    };

    // Builds the panel's controls as children of the container, all hidden but the toggle button.
    // The target must outlive the panel.
    TuningPanel(parameters::AdjustmentTarget& target, QWidget* container, Hooks hooks = {});
    ~TuningPanel() override;

    // Shows or hides the list, the action button and the filter field together (the command
    // buttons show with the list only while the command menu is open); rows changed while hidden
    // are refreshed on showing.
    void toggleTestAdjustments();
    bool isShown() const;
    // Opens or closes the command menu.
    void testAdjustmentsAction();
    bool isCommandMenuOpen() const;

    // Lists the rows whose name contains the text (any case), all rows for an empty text.
    void testAdjustmentsFilter(const QString& text);

    // The commands.
    void testAdjustmentsSave();
    void testAdjustmentsStore();
    void testAdjustmentsExport();
    void testAdjustmentsLoad();
    void testAdjustmentsApply();
    // Asks for a text and its replacement (non-blocking dialog); Ok loads the stored text with every
    // occurrence replaced, the stored text itself unchanged.
    void testAdjustmentsApplyReplace();
    void applyReplace(const QString& replace, const QString& replacement);
    void testAdjustmentsUndo();
    void testAdjustmentsDefaults();
    // Loads tuning text, refreshes the rows it set, redraws, closes the menu; lines that did not
    // load (or loaded held to 0..1) are reported through the alert.
    void testAdjustmentsLoadWithString(const std::string& text);

    // Called whenever a parameter is set through the render view.
    void updateAdjustment(const std::string& name, float value);

    // For the view and for tests.
    const std::string& storedText() const { return stored_; }
    QScrollArea* scrollView() const { return scroll_; }
    QLineEdit* filterField() const { return filter_; }
    QToolButton* toggleButton() const { return toggle_; }
    QPushButton* commandButton(const QString& title) const;
    QDialog* replaceDialog() const { return replaceDialog_; }
    // Rows now listed, in list order.
    std::vector<std::string> listedNames() const;
    QSlider* slider(const std::string& name) const;
    QLabel* valueLabel(const std::string& name) const;
    QLabel* nameLabel(const std::string& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        std::string name;
        QWidget* view = nullptr;
        QSlider* slider = nullptr;
        QLabel* nameLabel = nullptr;
        QLabel* valueLabel = nullptr;
    };

    void buildRows();
    void buildCommands();
    void layoutControls();
    void listRows(const std::vector<Row*>& rows);
    void closeCommandMenu();
    void setRowValue(Row& row, float value);
    void applyAdjustment(Row& row);
    void finishApplyAdjustment();
    void updateAdjustments();
    void alert(const QString& title, const QString& message);
    QString describe(const std::string& name, float value) const;
    static float sliderValue(const QSlider* slider);
    Row* rowOf(const std::string& name) const;
    std::vector<std::string> allNames() const;

    parameters::AdjustmentTarget& target_;
    QWidget* container_;
    Hooks hooks_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QToolButton* action_ = nullptr;
    QLineEdit* filter_ = nullptr;
    std::vector<QPushButton*> commands_;
    QDialog* replaceDialog_ = nullptr;
    std::vector<Row> rows_;
    std::vector<Row*> listed_;
    std::map<std::string, std::size_t, std::less<>> index_;
    std::string stored_;
    QSlider* undoSlider_ = nullptr;
    float undoValue_ = 0.0f;
    bool needsRefresh_ = false;
};

}  // namespace render_view
