// The header above the saved-photos grid: a row of example photos that ship with the application,
// led by an upward "EXAMPLES" caption. A tap hands the tapped view, the full example picture and
// its name (without extension) to `block`; a drag or the wheel (either direction) scrolls the row. The pictures come from the example provider (the
// application's "examples" resources by default); a missing one shows as a plain tile.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace library {

// Where example pictures come from, by file name ("photoCollectionExample20.jpg" and its
// "photoCollectionExampleThumbnail20.jpg"); a null picture when there is none.
using ExamplePhotoProvider = std::function<QImage(const QString& fileName)>;
void setExamplePhotoProvider(ExamplePhotoProvider provider);
QImage examplePhoto(const QString& fileName);

class PhotoCollectionViewHeader : public QWidget {
public:
    explicit PhotoCollectionViewHeader(QWidget* parent = nullptr, int height = defaultHeaderHeight());
    static int defaultHeaderHeight();  // 140 on a tablet, 90 otherwise

    static const QStringList& exampleNames();
    const QStringList& images() const { return images_; }
    const QStringList& thumbnails() const { return thumbnails_; }
    // The example views in display order (tag = index + 1).
    const std::vector<QWidget*>& imageViews() const { return views_; }
    QScrollArea* scrollView() const { return scroll_; }

    std::function<void(QWidget* view, const QImage& image, const QString& name)> block;
    void tapImageView(QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* viewAt(QPoint global) const;
    void scrollBy(int dx);
    // The keyboard's example (marked while the row has the focus).
    bool keyEvent(QEvent* event);
    void placeKeyMark();

    QStringList images_, thumbnails_;
    QScrollArea* scroll_;
    QWidget* row_ = nullptr;
    std::vector<QWidget*> views_;
    // A press on the row: a tap when it ends where it began, else a drag of the row.
    bool pressed_ = false, dragged_ = false;
    QPoint pressAt_;
    int pressScroll_ = 0;
    int keyItem_ = -1;
    QWidget* keyMark_ = nullptr;
};

}  // namespace library
