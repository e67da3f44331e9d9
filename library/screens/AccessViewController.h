// The full-screen access screen: why the app needs the picture folder, over a drifting orange
// gradient, with an "Enable Access" button that asks for it. Asked and granted, the button turns
// into a check mark, the completion runs and the screen fades away; refused, the photo alert says
// what to do and the screen stays. No screen of the app presents it (on the desktop the picture
// folder is readable or it is not, and the library says so itself); the gallery draws it.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <functional>

namespace ui {
class GradientView;
}

namespace library {

class AccessViewController : public QWidget {
public:
    explicit AccessViewController(std::filesystem::path pictures, QWidget* parent = nullptr);
    ~AccessViewController() override;

    // Runs once access has been granted through the button.
    std::function<void()> completedBlock;

    ui::GradientView* backgroundView() const { return backgroundView_; }
    QWidget* contentView() const { return contentView_; }
    QWidget* imagesView() const { return imagesView_; }
    QPushButton* accessButton() const { return accessButton_; }
    QLabel* label() const { return label_; }
    QLabel* sublabel() const { return sublabel_; }

    // The button: a short press-in bounce while access is asked for.
    void accessButtonTouched();

    // Shows the screen over `view` (as its third child) unless the folder is readable already, in
    // which case the completion runs at once and nothing is shown (null). Once access is granted
    // the completion runs and the screen fades out and goes.
    static AccessViewController* requestPhotoAccess(QWidget* view, const std::filesystem::path& pictures,
                                                    std::function<void()> completion);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void accessGranted();
    // The button's title in 19 points, or smaller (down to half) when it would not fit.
    void fitButtonTitle();

    std::filesystem::path pictures_;
    ui::GradientView* backgroundView_ = nullptr;
    QWidget* contentView_ = nullptr;
    QWidget* imagesView_ = nullptr;
    QPushButton* accessButton_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* sublabel_ = nullptr;
    bool granted_ = false;
};

}  // namespace library
