/*
 * Shows a filterable list of sliders, one for each parameter default of the target, over a
 * container widget, with a menu of eight commands for moving values to and from text. A slider's
 * release, Undo, Defaults and a double click on a name write to the target, and they and the text
 * loads end in finishApplyAdjustment, which asks for the redraw. Values coming from outside reach
 * the rows through updateAdjustment; while the list is hidden they only set a flag, and the next
 * showing reads everything again. Rows are built once in the constructor and never added later,
 * since the handlers and the filtered list hold pointers to them.
 */
#include "render_view/TuningPanel.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "parameters/AdjustmentTarget.h"
#include "parameters/ParameterVocabulary.h"
#include "render_view/TuningText.h"

namespace render_view {

namespace {

// Geometry of the list: rows 200 high starting 600 down, the list scrolled to 400 when filtered,
// and a content height of (2 x rows + 3) x 200 so that the last row can scroll to the top.
constexpr int kRowHeight = 200;
// With the list scrolled to 400, the first row at 600 appears 200 below the top edge, clear of the
// buttons and the filter field.
constexpr int kFirstRowTop = 600;
constexpr int kListTop = 400;
// The sliders work in millionths: the six decimals of the tuning text.
constexpr int kSliderSteps = 1000000;

// The order matters: buildCommands connects the handlers by index, and layoutControls puts the
// first four in the upper line and the rest in the lower one. The titles also form the object
// names, such as "tuningSave".
const char* const kCommandTitles[8] = {"Save", "Load", "Undo", "Defaults", "Export", "Store", "Apply", "Replace"};

const char* const kLabelStyle = "color: white; background: transparent;";

}  // namespace

// Builds everything up front but leaves only the toggle visible. The rows must exist before
// listRows places them, and layoutControls comes last because it sizes what the other two have
// made.
TuningPanel::TuningPanel(parameters::AdjustmentTarget& target, QWidget* container, Hooks hooks)
    : QObject(container), target_(target), container_(container), hooks_(std::move(hooks)) {
    // The defaults are captured before the first row reads a value.
    target_.adjustmentDefaults();

    scroll_ = new QScrollArea(container_);
    scroll_->setObjectName("tuningList");
    // The content keeps the size listRows gives it; a resizable widget would be fitted to the
    // viewport and could lose the spare height below the last row.
    scroll_->setWidgetResizable(false);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet("QScrollArea { background: rgba(0, 0, 0, 96); }");
    content_ = new QWidget;
    content_->setObjectName("tuningRows");
    content_->setStyleSheet("background: transparent;");
    scroll_->setWidget(content_);

    toggle_ = new QToolButton(container_);
    toggle_->setObjectName("tuningToggle");
    toggle_->setText("+");
    connect(toggle_, &QToolButton::clicked, this, [this] { toggleTestAdjustments(); });
    action_ = new QToolButton(container_);
    action_->setObjectName("tuningAction");
    action_->setText("i");
    connect(action_, &QToolButton::clicked, this, [this] { testAdjustmentsAction(); });

    filter_ = new QLineEdit(container_);
    filter_->setObjectName("tuningFilter");
    filter_->setClearButtonEnabled(true);
    QFont bold = filter_->font();
    bold.setBold(true);
    bold.setPixelSize(11);
    filter_->setFont(bold);
    filter_->setStyleSheet(
        "QLineEdit { color: white; background: transparent; border: 1px solid white; border-radius: 4px; }");
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { testAdjustmentsFilter(text); });
    connect(filter_, &QLineEdit::returnPressed, filter_, &QLineEdit::clearFocus);

    buildRows();
    listRows(listed_);
    layoutControls();
    // From here on a resize of the container runs layoutControls through eventFilter.
    container_->installEventFilter(this);

    scroll_->hide();
    action_->hide();
    filter_->hide();
    toggle_->show();
    toggle_->raise();
}

// The panel's handlers are connected with the panel as context, so those connections end with it
// and controls that live on in the container no longer call into it.
TuningPanel::~TuningPanel() {
    // The controls belong to the container; the panel goes first when the view is torn down.
    if (container_ != nullptr) container_->removeEventFilter(this);
}

// Works in two passes: the first fills rows_, the second takes the address of each row for its
// handlers, when the vector no longer grows and the addresses are final.
void TuningPanel::buildRows() {
    // rows_ is still empty here, so the names come from the target's defaults and set the order of
    // the rows.
    const std::vector<std::string> names = allNames();
    rows_.reserve(names.size());
    const int width = std::max(container_->width(), 1);
    for (const std::string& name : names) {
        Row row;
        row.name = name;
        row.view = new QWidget(content_);
        row.view->setGeometry(0, 0, width, kRowHeight);
        // Added in the order value label, name label, slider, as the rows are drawn.
        row.valueLabel = new QLabel(row.view);
        row.valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.valueLabel->setStyleSheet(kLabelStyle);
        row.nameLabel = new QLabel(QString::fromStdString(name), row.view);
        row.nameLabel->setWordWrap(true);
        row.nameLabel->setStyleSheet(kLabelStyle);
        // Lets eventFilter see a double click on the name.
        row.nameLabel->installEventFilter(this);
        row.slider = new QSlider(Qt::Horizontal, row.view);
        row.slider->setRange(0, kSliderSteps);
        index_.emplace(name, rows_.size());
        rows_.push_back(row);
    }
    for (Row& row : rows_) {
        Row* r = &row;
        // Set before the signals are connected, so that filling in the first values runs no
        // handler.
        setRowValue(row, target_.getAdjustment(row.name));
        // Remembers the value from before the drag, for Undo. Only the slider pressed last can be
        // undone.
        connect(row.slider, &QSlider::sliderPressed, this, [this, r] {
            undoSlider_ = r->slider;
            undoValue_ = sliderValue(r->slider);
        });
        // During a drag only the label follows; the target gets the value on release, so a drag
        // costs one redraw instead of one for each step.
        connect(row.slider, &QSlider::valueChanged, this,
                [this, r] { r->valueLabel->setText(describe(r->name, sliderValue(r->slider))); });
        connect(row.slider, &QSlider::sliderReleased, this, [this, r] {
            applyAdjustment(*r);
            finishApplyAdjustment();
        });
        // The unfiltered list is the starting point, which the constructor passes to listRows.
        listed_.push_back(&row);
    }
}

// Places every control from the container's present width. It runs again after each resize, toggle
// and building of the command menu, so it must not depend on an earlier layout; the content's
// height is left to listRows.
void TuningPanel::layoutControls() {
    const int w = container_->width();
    scroll_->setGeometry(0, 0, w, container_->height());
    toggle_->setGeometry(w - 44, 0, 44, 44);
    action_->setGeometry(w - 88, 0, 44, 44);
    // Half the field's width of 110 is 55, which centres it: in a container 400 wide it starts at
    // 145.
    filter_->setGeometry(static_cast<int>(std::lround(w * 0.5 - 55)), 9, 110, 26);
    const int rowWidth = scroll_->viewport()->width();
    content_->resize(rowWidth, content_->height());
    for (Row& row : rows_) {
        row.view->resize(rowWidth, kRowHeight);
        // Name and value above the slider (a row's children stay inside the row), the value's right
        // edge 4 inside the row.
        row.nameLabel->setGeometry(0, 0, static_cast<int>(rowWidth * 0.6), 40);
        const int valueWidth = static_cast<int>(rowWidth * 0.4);
        // For a row 400 wide the value label is 160 wide and starts at 236, so it ends at 396.
        row.valueLabel->setGeometry(rowWidth - 4 - valueWidth, 0, valueWidth, 40);
        row.slider->setGeometry(4, 44, std::max(rowWidth - 8, 1), 20);
    }
    // The command buttons are made on first use, so there may be none to place yet.
    if (!commands_.empty()) {
        // Four columns of 79.2 take 316.8, and half of that is 158.4, so the block is centred. At
        // a width of 400 the columns start at 41.6, 120.8, 200 and 279.2, rounded to 42, 121, 200
        // and 279.
        const double c = w * 0.5 - 158.4;
        const int y = action_->y();
        for (std::size_t i = 0; i < commands_.size(); ++i) {
            const double x = c + 79.2 * static_cast<double>(i % 4);
            commands_[i]->setGeometry(static_cast<int>(std::lround(x)), y + (i < 4 ? 44 : 88), 79, 35);
        }
    }
    // The scroll area fills the whole container, so the controls have to be raised to stay above
    // it and reachable by the mouse.
    toggle_->raise();
    action_->raise();
    filter_->raise();
    for (QPushButton* button : commands_) button->raise();
}

// Shows just the given rows, packed from the top in the given order. The others are hidden but
// keep their values, so they can still be saved, loaded and reset.
void TuningPanel::listRows(const std::vector<Row*>& rows) {
    for (Row& row : rows_) row.view->hide();
    // Ten rows give (20 + 3) x 200 = 4600. The last of them starts at 600 + 9 x 200 = 2400,
    // leaving 2200 from its top to the end of the content.
    content_->resize(scroll_->viewport()->width(), (2 * static_cast<int>(rows.size()) + 3) * kRowHeight);
    int top = kFirstRowTop;
    for (Row* row : rows) {
        row->view->move(0, top);
        row->view->show();
        top += kRowHeight;
    }
    // The constructor passes listed_ itself; assigning a vector to itself leaves it unchanged.
    listed_ = rows;
    scroll_->verticalScrollBar()->setValue(kListTop);
}

// The new buttons stay hidden until the caller shows them, as Qt does not show a child added to a
// parent that is already visible.
void TuningPanel::buildCommands() {
    for (int i = 0; i < 8; ++i) {
        auto* button = new QPushButton(kCommandTitles[i], container_);
        button->setObjectName(QString("tuning") + kCommandTitles[i]);
        button->setFlat(true);
        QFont font = button->font();
        font.setBold(true);
        font.setPixelSize(15);
        button->setFont(font);
        button->setStyleSheet("QPushButton { color: white; }");
        commands_.push_back(button);
    }
    connect(commands_[0], &QPushButton::clicked, this, [this] { testAdjustmentsSave(); });
    connect(commands_[1], &QPushButton::clicked, this, [this] { testAdjustmentsLoad(); });
    connect(commands_[2], &QPushButton::clicked, this, [this] { testAdjustmentsUndo(); });
    connect(commands_[3], &QPushButton::clicked, this, [this] { testAdjustmentsDefaults(); });
    connect(commands_[4], &QPushButton::clicked, this, [this] { testAdjustmentsExport(); });
    connect(commands_[5], &QPushButton::clicked, this, [this] { testAdjustmentsStore(); });
    connect(commands_[6], &QPushButton::clicked, this, [this] { testAdjustmentsApply(); });
    connect(commands_[7], &QPushButton::clicked, this, [this] { testAdjustmentsApplyReplace(); });
    layoutControls();
}

void TuningPanel::toggleTestAdjustments() {
    // isHidden looks at the list's own state, not at its parents', so the toggle also works while
    // the container is not on screen.
    const bool show = scroll_->isHidden();
    scroll_->setVisible(show);
    action_->setVisible(show);
    filter_->setVisible(show);
    // The action button's text remembers whether the menu was open: closing the list with "-"
    // showing hides the commands, and opening it again brings them back.
    for (QPushButton* button : commands_) button->setVisible(show && action_->text() == "-");
    // The plus turned a quarter: a cross while the list is shown.
    toggle_->setText(show ? QString::fromUtf8("\u00d7") : "+");
    // Values that changed while the list was hidden were only flagged. The list has been made
    // visible above, so the rows can now be read afresh.
    if (show && needsRefresh_) updateAdjustments();
    layoutControls();
}

bool TuningPanel::isShown() const { return !scroll_->isHidden(); }

// Opens or closes the command menu, building it at the first call. The commands are switched
// together, so the first one stands for all of them when the button's text is chosen.
void TuningPanel::testAdjustmentsAction() {
    if (commands_.empty()) {
        buildCommands();
        for (QPushButton* button : commands_) button->show();
    } else {
        for (QPushButton* button : commands_) button->setVisible(button->isHidden());
    }
    action_->setText(commands_[0]->isHidden() ? "i" : "-");
}

// False as well when the whole list was closed with the menu open, since toggling hides the
// commands too.
bool TuningPanel::isCommandMenuOpen() const { return !commands_.empty() && !commands_[0]->isHidden(); }

void TuningPanel::closeCommandMenu() {
    // The check is needed because the action is a switch: called with the menu closed, it would
    // open it.
    if (isCommandMenuOpen()) testAdjustmentsAction();
}

// Serves both typing and calls from code. Typed text already equals the field's text, so the field
// is not set again; the match ignores case and an empty text lists every row.
void TuningPanel::testAdjustmentsFilter(const QString& text) {
    if (filter_->text() != text) filter_->setText(text);  // comes back here through textChanged
    std::vector<Row*> rows;
    for (Row& row : rows_)
        if (text.isEmpty() || QString::fromStdString(row.name).contains(text, Qt::CaseInsensitive))
            rows.push_back(&row);
    listRows(rows);
}

// Save and Export write every parameter, whatever the filter shows; Store takes just the listed
// rows.
void TuningPanel::testAdjustmentsSave() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(tuningNumberText(allNames(), target_)));
    alert("Adjustments", "Adjustments save to Clipboard");
    closeCommandMenu();
}

void TuningPanel::testAdjustmentsStore() {
    // Kept in the panel, apart from the clipboard, for Apply and Replace. A later Store overwrites
    // it.
    stored_ = tuningNumberText(listedNames(), target_);
    alert("Adjustments", "Adjustments stored");
    closeCommandMenu();
}

void TuningPanel::testAdjustmentsExport() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(tuningExportText(allNames(), target_)));
    alert("Adjustments", "Adjustments exported to Clipboard");
    closeCommandMenu();
}

void TuningPanel::testAdjustmentsLoad() {
    testAdjustmentsLoadWithString(QGuiApplication::clipboard()->text().toStdString());
}

void TuningPanel::testAdjustmentsApply() { testAdjustmentsLoadWithString(stored_); }

// The dialog is built at the first use and then kept. It opens without blocking, so the work is
// done by the accepted handler; Cancel changes nothing.
void TuningPanel::testAdjustmentsApplyReplace() {
    if (replaceDialog_ == nullptr) {
        replaceDialog_ = new QDialog(container_);
        replaceDialog_->setObjectName("tuningReplaceDialog");
        replaceDialog_->setWindowTitle("Replace");
        auto* layout = new QVBoxLayout(replaceDialog_);
        auto* replace = new QLineEdit(replaceDialog_);
        replace->setObjectName("replace");
        replace->setPlaceholderText("Replace");
        auto* replacement = new QLineEdit(replaceDialog_);
        replacement->setObjectName("replacement");
        replacement->setPlaceholderText("Replacement");
        auto* buttons = new QDialogButtonBox(replaceDialog_);
        buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
        buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
        layout->addWidget(replace);
        layout->addWidget(replacement);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, replaceDialog_, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, replaceDialog_, &QDialog::reject);
        connect(replaceDialog_, &QDialog::accepted, this,
                [this, replace, replacement] { applyReplace(replace->text(), replacement->text()); });
    }
    // Empties both fields, as the kept dialog still holds the previous entries.
    for (QLineEdit* field : replaceDialog_->findChildren<QLineEdit*>()) field->clear();
    replaceDialog_->open();
    closeCommandMenu();
}

void TuningPanel::applyReplace(const QString& replace, const QString& replacement) {
    // The replacement is made in a copy of the text; stored_ keeps its content, so each Replace
    // starts from what was stored.
    testAdjustmentsLoadWithString(replacedText(stored_, replace.toStdString(), replacement.toStdString()));
}

// Swaps the slider's value with the remembered one, so a second Undo brings the first value back.
// Dragged from 0.25 to 0.75, the slider returns to 0.25 with 0.75 remembered, and the next call
// reverses that.
void TuningPanel::testAdjustmentsUndo() {
    // No slider has been pressed yet.
    if (undoSlider_ == nullptr) return;
    auto it = std::find_if(rows_.begin(), rows_.end(), [this](const Row& row) { return row.slider == undoSlider_; });
    if (it == rows_.end()) return;
    // Must be read before setRowValue moves the slider.
    const float previous = sliderValue(undoSlider_);
    setRowValue(*it, undoValue_);
    undoValue_ = previous;
    applyAdjustment(*it);
    finishApplyAdjustment();
}

// Writes all the values first and finishes once, so the view is redrawn a single time for the
// whole set.
void TuningPanel::testAdjustmentsDefaults() {
    for (const auto& [name, value] : target_.adjustmentDefaults()) {
        target_.setAdjustment(name, value);
        updateAdjustment(name, value);
    }
    finishApplyAdjustment();
    alert("Adjustments", "Adjustments reset to default");
    closeCommandMenu();
}

// Shared by Load, Apply and Replace. The rows of the entries that were read are updated even when
// other parts of the text had problems; those are summed up in one message at the end.
void TuningPanel::testAdjustmentsLoadWithString(const std::string& text) {
    const TuningParse parse = loadTuningText(text, target_);
    for (const TuningEntry& entry : parse.entries) updateAdjustment(entry.name, entry.value);
    finishApplyAdjustment();
    closeCommandMenu();
    if (!parse.problems.empty()) alert("Adjustments", QString::fromStdString(tuningSummary(parse)));
}

// A name without a row is ignored. While the list is hidden the value itself is not kept, as
// updateAdjustments reads the current ones from the target.
void TuningPanel::updateAdjustment(const std::string& name, float value) {
    if (!isShown()) {
        needsRefresh_ = true;
        return;
    }
    if (Row* row = rowOf(name)) setRowValue(*row, value);
}

void TuningPanel::updateAdjustments() {
    needsRefresh_ = false;
    for (Row& row : rows_) setRowValue(row, target_.getAdjustment(row.name));
}

// Shows a value without writing it to the target. The slider covers 0 to 1, so 0.5 becomes step
// 500000 and 1.5 stops at 1000000, while the label describes the value as given.
void TuningPanel::setRowValue(Row& row, float value) {
    // Holds back valueChanged, whose handler would describe the clamped slider position; the label
    // is written below from the value itself.
    const QSignalBlocker blocker(row.slider);
    row.slider->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * kSliderSteps)));
    row.valueLabel->setText(describe(row.name, value));
}

// Sends the slider's position to the target. Callers follow it with finishApplyAdjustment, which
// does the redraw.
void TuningPanel::applyAdjustment(Row& row) {
    const float value = sliderValue(row.slider);
    row.valueLabel->setText(describe(row.name, value));
    target_.setAdjustment(row.name, value);
}

void TuningPanel::finishApplyAdjustment() {
    // While an animation runs, the hook, the squiggle cache and the redraw are all skipped; the
    // values themselves have already been set.
    if (hooks_.isAnimating && hooks_.isAnimating()) return;
    if (hooks_.adjustmentFinished) hooks_.adjustmentFinished();
    target_.squiggleCacheShouldUpdate();
    target_.reconstructAndDrawView(false);
}

void TuningPanel::alert(const QString& title, const QString& message) {
    // A hook given by the owner takes the place of the message box.
    if (hooks_.alert) {
        hooks_.alert(title, message);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::Ok, container_);
    // The box is opened without waiting, so it has to delete itself when it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString TuningPanel::describe(const std::string& name, float value) const {
    const std::optional<std::string> text = target_.adjustmentValueDescription(name, value);
    // A parameter without a description gets an empty label.
    return QString::fromStdString(text.value_or(std::string()));
}

float TuningPanel::sliderValue(const QSlider* slider) {
    // Inverse of the scaling in setRowValue: step 250000 gives 0.25.
    return static_cast<float>(slider->value()) / static_cast<float>(kSliderSteps);
}

// The const_cast lets const lookups and the updating methods share one search. The index stays
// right because rows_ is neither reordered nor shortened.
TuningPanel::Row* TuningPanel::rowOf(const std::string& name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : const_cast<Row*>(&rows_[it->second]);
}

std::vector<std::string> TuningPanel::allNames() const {
    // Once the rows exist they give the names, in the order in which they were built.
    if (!rows_.empty()) {
        std::vector<std::string> names;
        for (const Row& row : rows_) names.push_back(row.name);
        return names;
    }
    std::vector<std::string> names;
    for (const auto& [name, value] : target_.adjustmentDefaults()) names.push_back(name);
    return names;
}

std::vector<std::string> TuningPanel::listedNames() const {
    std::vector<std::string> names;
    for (const Row* row : listed_) names.push_back(row->name);
    return names;
}

QPushButton* TuningPanel::commandButton(const QString& title) const {
    for (QPushButton* button : commands_)
        if (button->text() == title) return button;
    return nullptr;
}

QSlider* TuningPanel::slider(const std::string& name) const {
    const Row* row = rowOf(name);
    return row ? row->slider : nullptr;
}

QLabel* TuningPanel::valueLabel(const std::string& name) const {
    const Row* row = rowOf(name);
    return row ? row->valueLabel : nullptr;
}

QLabel* TuningPanel::nameLabel(const std::string& name) const {
    const Row* row = rowOf(name);
    return row ? row->nameLabel : nullptr;
}

// Watches the container for resizes and the name labels for double clicks. A resize is passed on
// after the layout, while a double click on a label ends here.
bool TuningPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_ && event->type() == QEvent::Resize) {
        layoutControls();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // A double click on a name puts that parameter back to its default.
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            // The label's text is the parameter's name exactly as buildRows set it, so it serves
            // as the key.
            const std::string name = label->text().toStdString();
            for (const auto& [key, value] : target_.adjustmentDefaults()) {
                if (key != name) continue;
                target_.setAdjustment(key, value);
                updateAdjustment(key, value);
                finishApplyAdjustment();
                // The name has been found, and stopping here keeps the redraw to one.
                break;
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace render_view
