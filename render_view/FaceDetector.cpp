#include "render_view/FaceDetector.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "engine/MoxelGraphicsController.h"
#include "media/ImageGeometry.h"
#include "platform/gl/PixelBuffer.h"
#include "platform/process/ThreadBudget.h"

using engine::MoxelGraphicsController;

namespace render_view {

namespace {

// Pictures are searched with their longer side at most this long; results are scaled back.
constexpr int kLongestSearchSide = 1024;
// Each face is searched for eyes and mouth at this width, so that small faces still give the
// feature cascades enough pixels and large ones do not cost more than needed.
constexpr int kFeatureSearchWidth = 160;
// The tracking detector searches the whole frame at least this often.
constexpr int kTrackingFullSearchInterval = 10;

// The cascades, loaded once per thread that detects (a classifier must not be shared by
// threads that detect at the same time).
struct Cascades {
    cv::CascadeClassifier face;
    cv::CascadeClassifier eyes;
    cv::CascadeClassifier mouth;
    // Faces turned aside: the Haar profile cascade finds them, the LBP profile cascade confirms.
    cv::CascadeClassifier profile;
    cv::CascadeClassifier profileCheck;
    bool loaded = false;

    Cascades() {
        const std::string folder = QUILLORA_HAARCASCADE_DIR;
        loaded = face.load(folder + "/haarcascade_frontalface_alt2.xml") &&
                 eyes.load(folder + "/haarcascade_eye.xml") && mouth.load(folder + "/haarcascade_smile.xml") &&
                 profile.load(folder + "/haarcascade_profileface.xml") &&
                 profileCheck.load(std::string(QUILLORA_LBPCASCADE_DIR) + "/lbpcascade_profileface.xml");
    }
};

Cascades& cascades() {
    // OpenCV's cascade classifiers are not safe to share between threads: each thread loads its own.
    thread_local Cascades perThread;
    return perThread;
}

struct SearchSettings {
    double scaleFactor;
    int faceNeighbours;
    int mouthNeighbours;
};

SearchSettings settingsFor(bool highAccuracy) {
    return highAccuracy ? SearchSettings{1.05, 4, 20} : SearchSettings{1.15, 3, 15};
}

// The eyes the cascade finds in the eye band of a face region (coordinates of the region).
std::vector<cv::Rect> eyesIn(const cv::Mat& region, double scaleFactor) {
    const int w = region.cols, h = region.rows;
    const cv::Rect eyeBand(0, h * 15 / 100, w, h * 45 / 100);
    std::vector<cv::Rect> eyes;
    cascades().eyes.detectMultiScale(region(eyeBand), eyes, scaleFactor, 3, 0, cv::Size(w / 10, w / 10),
                                     cv::Size(w / 2, w / 2));
    for (cv::Rect& e : eyes) e.y += eyeBand.y;
    return eyes;
}

// Whether two eyes sit as a face's do: one on each side of the middle, at about one height, about
// a third of the face apart.
bool likeEyes(const cv::Rect& right, const cv::Rect& left, int w) {
    const double rx = right.x + right.width / 2.0, lx = left.x + left.width / 2.0;
    const double ry = right.y + right.height / 2.0, ly = left.y + left.height / 2.0;
    return 2 * rx < w && 2 * lx > w && std::abs(ly - ry) < 0.15 * w && lx - rx > 0.25 * w && lx - rx < 0.65 * w;
}

// The face's right eye (left in the picture) and left eye among `eyes`, when two of them sit as a
// face's eyes do: the largest such pair (the largest of each side of the middle when they do).
std::optional<std::pair<cv::Rect, cv::Rect>> eyePair(const std::vector<cv::Rect>& eyes, int w) {
    std::optional<std::pair<cv::Rect, cv::Rect>> best;
    for (const cv::Rect& right : eyes)
        for (const cv::Rect& left : eyes)
            if (likeEyes(right, left, w) &&
                (!best || right.area() + left.area() > best->first.area() + best->second.area()))
                best = std::pair{right, left};
    return best;
}

// Eyes and mouth inside one face rectangle of a grey picture (coordinates of that picture). False
// when no two eyes sit there as a face's do: such a box is a pattern of the background (hair,
// leaves, fruit), or a face too blurred to show its eyes.
bool findFeatures(const cv::Mat& gray, const cv::Rect& faceRect, bool highAccuracy, DetectedFace& face) {
    const SearchSettings settings = settingsFor(highAccuracy);
    const double scale = static_cast<double>(kFeatureSearchWidth) / faceRect.width;
    const cv::Size searched(kFeatureSearchWidth,
                            std::max(1, static_cast<int>(std::lround(faceRect.height * scale))));
    cv::Mat region;
    cv::resize(gray(faceRect), region, searched, 0, 0, cv::INTER_AREA);
    const int w = region.cols, h = region.rows;
    auto toPicture = [&](double x, double y) {
        return FacePoint{static_cast<float>(faceRect.x + x / scale), static_cast<float>(faceRect.y + y / scale)};
    };

    // Eyes in the upper part of the face: the one left in the picture is the face's right eye. A
    // small face is enlarged many times to the search width: where its eyes do not show in the
    // smooth enlargement they are looked for in a sharper one, then with the face's own contrast
    // raised (a face in shadow before a bright crowd).
    std::optional<std::pair<cv::Rect, cv::Rect>> eyes = eyePair(eyesIn(region, settings.scaleFactor), w);
    if (!eyes) {
        cv::Mat sharper;
        cv::resize(gray(faceRect), sharper, searched, 0, 0, cv::INTER_CUBIC);
        eyes = eyePair(eyesIn(sharper, settings.scaleFactor), w);
        if (!eyes) {
            cv::createCLAHE(2.0, cv::Size(4, 4))->apply(sharper, sharper);
            eyes = eyePair(eyesIn(sharper, settings.scaleFactor), w);
        }
    }
    if (!eyes) return false;
    const auto centre = [&](const cv::Rect& r) { return toPicture(r.x + r.width / 2.0, r.y + r.height / 2.0); };
    face.hasRightEye = face.hasLeftEye = true;
    face.rightEye = centre(eyes->first);
    face.leftEye = centre(eyes->second);

    // The mouth in the lower part: of several candidates the one nearest the face's middle line.
    const cv::Rect mouthBand(0, h * 60 / 100, w, h - h * 60 / 100);
    std::vector<cv::Rect> mouths;
    cascades().mouth.detectMultiScale(region(mouthBand), mouths, settings.scaleFactor, settings.mouthNeighbours,
                                      0, cv::Size(w / 5, w / 10), cv::Size(w * 3 / 4, mouthBand.height));
    const cv::Rect* mouth = nullptr;
    for (const cv::Rect& m : mouths) {
        const auto off = [w](const cv::Rect& r) { return std::abs(2 * r.x + r.width - w); };
        if (mouth == nullptr || off(m) < off(*mouth)) mouth = &m;
    }
    if (mouth != nullptr) {
        face.hasMouth = true;
        face.mouth = toPicture(mouth->x + mouth->width / 2.0, mouthBand.y + mouth->y + mouth->height / 2.0);
    }
    return true;
}

// Whether either rectangle's centre lies inside the other.
bool overlapping(const cv::Rect& a, const cv::Rect& b) {
    const auto inside = [](const cv::Rect& r, const cv::Rect& in) {
        const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
        return cx >= in.x && cx <= in.x + in.width && cy >= in.y && cy <= in.y + in.height;
    };
    return inside(a, b) || inside(b, a);
}

// A face turned to one side (the side the profile cascade was trained on) in an upright grey
// picture: a profile box that the second profile cascade also finds, with an eye in its eye band.
// Returns the eye's centre in picture coordinates.
std::optional<cv::Point2f> profileEye(const cv::Mat& gray, const cv::Rect& box) {
    Cascades& c = cascades();
    const int margin = box.width / 3;
    const cv::Rect around = cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin) &
                            cv::Rect(0, 0, gray.cols, gray.rows);
    const int lo = std::max(12, box.width * 6 / 10), hi = box.width * 3 / 2;
    if (around.width < lo || around.height < lo) return std::nullopt;
    std::vector<cv::Rect> checks;
    c.profileCheck.detectMultiScale(gray(around), checks, 1.05, 3, 0, cv::Size(lo, lo), cv::Size(hi, hi));
    const bool confirmed = std::any_of(checks.begin(), checks.end(), [&](cv::Rect r) {
        r.x += around.x, r.y += around.y;
        return overlapping(r, box);
    });
    if (!confirmed) return std::nullopt;
    const double scale = static_cast<double>(kFeatureSearchWidth) / box.width;
    cv::Mat region;
    cv::resize(gray(box), region,
               cv::Size(kFeatureSearchWidth, std::max(1, static_cast<int>(std::lround(box.height * scale)))), 0, 0,
               cv::INTER_CUBIC);
    const std::vector<cv::Rect> eyes = eyesIn(region, settingsFor(true).scaleFactor);
    if (eyes.empty()) return std::nullopt;
    const cv::Rect& eye = *std::max_element(eyes.begin(), eyes.end(),
                                            [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
    return cv::Point2f(static_cast<float>(box.x + (eye.x + eye.width / 2.0) / scale),
                       static_cast<float>(box.y + (eye.y + eye.height / 2.0) / scale));
}

// Faces turned aside, to either side, where no face in `faces` is: one eye shows, the face's
// right one when it lies left of the box's middle.
void addTurnedFaces(const cv::Mat& gray, int smallest, std::vector<DetectedFace>& faces) {
    std::vector<cv::Rect> kept;
    for (const DetectedFace& f : faces)
        kept.emplace_back(static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.width),
                          static_cast<int>(f.height));
    cv::Mat mirrored;
    cv::flip(gray, mirrored, 1);
    for (const bool mirror : {false, true}) {
        const cv::Mat& searched = mirror ? mirrored : gray;
        std::vector<cv::Rect> found;
        cascades().profile.detectMultiScale(searched, found, settingsFor(true).scaleFactor, settingsFor(true).faceNeighbours,
                                            cv::CASCADE_SCALE_IMAGE, cv::Size(smallest, smallest));
        for (const cv::Rect& r : found) {
            const std::optional<cv::Point2f> eye = profileEye(searched, r);
            if (!eye) continue;
            const cv::Rect box = mirror ? cv::Rect(gray.cols - r.x - r.width, r.y, r.width, r.height) : r;
            if (std::any_of(kept.begin(), kept.end(), [&](const cv::Rect& k) { return overlapping(box, k); })) continue;
            kept.push_back(box);
            DetectedFace face;
            face.x = static_cast<float>(box.x), face.y = static_cast<float>(box.y);
            face.width = static_cast<float>(box.width), face.height = static_cast<float>(box.height);
            const FacePoint at{mirror ? static_cast<float>(gray.cols) - eye->x : eye->x, eye->y};
            if (2 * at.x < 2 * face.x + face.width) {
                face.hasRightEye = true, face.rightEye = at;
            } else {
                face.hasLeftEye = true, face.leftEye = at;
            }
            faces.push_back(face);
        }
    }
}

// Faces in (part of) an upright grey picture; coordinates of that picture.
// OpenCV's pool, which ends the program when a thread of its cannot start, is sized before each
// search: no larger than the cores, and new threads only within the free tasks; none at all once
// the program said so (a first start under a tight limit).
std::atomic<bool> gCallingThreadOnly{false};
std::atomic<int> gFaceTeam{0};  // the team last set; its threads are kept between searches

void boundFaceThreads() {
    if (gCallingThreadOnly) return;
    const int kept = std::max(0, gFaceTeam.load() - 1);
    const int team = 1 + platform::process::poolWorkers(platform::process::usableCores() - 1, kept);
    if (gFaceTeam.exchange(team) != team) cv::setNumThreads(team > 1 ? team : 0);
}

std::vector<DetectedFace> detectInGray(const cv::Mat& gray, const cv::Rect& area, bool highAccuracy) {
    boundFaceThreads();
    std::vector<DetectedFace> faces;
    Cascades& c = cascades();
    if (!c.loaded || area.width < 24 || area.height < 24) return faces;
    const SearchSettings settings = settingsFor(highAccuracy);
    std::vector<cv::Rect> found;
    const int smallest = std::max(24, std::min(gray.cols, gray.rows) / 20);
    c.face.detectMultiScale(gray(area), found, settings.scaleFactor, settings.faceNeighbours,
                            cv::CASCADE_SCALE_IMAGE, cv::Size(smallest, smallest));
    for (cv::Rect r : found) {
        r.x += area.x;
        r.y += area.y;
        DetectedFace face;
        face.x = static_cast<float>(r.x);
        face.y = static_cast<float>(r.y);
        face.width = static_cast<float>(r.width);
        face.height = static_cast<float>(r.height);
        // A face is one whose eyes show: a box without them is a pattern of the background (hair,
        // leaves, a crowd), and the looks would draw their face layers over it.
        if (findFeatures(gray, r, highAccuracy, face)) faces.push_back(face);
    }
    // Stills also look for faces turned aside, which the frontal cascade does not box.
    if (highAccuracy && area == cv::Rect(0, 0, gray.cols, gray.rows)) addTurnedFaces(gray, smallest, faces);
    // Largest first, so that the order does not depend on the search.
    std::sort(faces.begin(), faces.end(), [](const DetectedFace& a, const DetectedFace& b) {
        return a.width * a.height > b.width * b.height || (a.width * a.height == b.width * b.height && a.x < b.x);
    });
    return faces;
}

void scaleFaces(std::vector<DetectedFace>& faces, double factor) {
    const auto f = static_cast<float>(factor);
    for (DetectedFace& face : faces) {
        face.x *= f, face.y *= f, face.width *= f, face.height *= f;
        for (FacePoint* p : {&face.leftEye, &face.rightEye, &face.mouth}) p->x *= f, p->y *= f;
    }
}

// Grey copy of B, G, R, A rows, equalised.
cv::Mat greyOf(const std::uint8_t* bgra, int width, int height, std::size_t bytesPerRow) {
    boundFaceThreads();  // the first of OpenCV's work on every road
    const cv::Mat colour(height, width, CV_8UC4, const_cast<std::uint8_t*>(bgra), bytesPerRow);
    cv::Mat gray;
    cv::cvtColor(colour, gray, cv::COLOR_BGRA2GRAY);
    return gray;
}

// Faces of an upright grey picture, searched at most kLongestSearchSide long.
FaceDetection detectUpright(const cv::Mat& gray, bool highAccuracy) {
    FaceDetection detection;
    detection.width = gray.cols;
    detection.height = gray.rows;
    if (gray.empty()) return detection;
    const int longest = std::max(gray.cols, gray.rows);
    cv::Mat work;
    double back = 1.0;
    if (longest > kLongestSearchSide) {
        back = static_cast<double>(longest) / kLongestSearchSide;
        cv::resize(gray, work, cv::Size(std::max(1, static_cast<int>(std::lround(gray.cols / back))),
                                        std::max(1, static_cast<int>(std::lround(gray.rows / back)))),
                   0, 0, cv::INTER_AREA);
    } else {
        work = gray;
    }
    cv::equalizeHist(work, work);
    detection.faces = detectInGray(work, cv::Rect(0, 0, work.cols, work.rows), highAccuracy);
    if (back != 1.0) scaleFaces(detection.faces, back);
    return detection;
}

// The process-wide tracking detector.
struct Tracker {
    std::vector<DetectedFace> last;
    int frame = 0;
};
std::mutex trackerMutex;
std::optional<Tracker> tracker;

}  // namespace

bool DetectUtility::available() { return cascades().loaded; }

FaceDetection DetectUtility::detectFaceFeaturesInImage(const media::Image& image, bool highAccuracy) {
    if (image.bitmap() == nullptr) return {};
    // The picture as shown: media's own orientation code turns the stored bitmap upright.
    const media::ImageRef upright =
        media::normalizeOrientation(media::Image::create(image.bitmap(), 1, image.imageOrientation()));
    if (upright == nullptr || upright->bitmap() == nullptr) return {};
    const std::vector<std::uint8_t> pixels = media::convertedPixels(*upright->bitmap());
    const int width = upright->pixelWidth(), height = upright->pixelHeight();
    if (pixels.empty()) return {};
    return detectUpright(greyOf(pixels.data(), width, height, static_cast<std::size_t>(width) * 4), highAccuracy);
}

FaceDetection DetectUtility::detectFaceFeaturesInPixels(const std::uint8_t* bgra, int width, int height,
                                                        std::size_t bytesPerRow,
                                                        media::ImageOrientation orientation, bool highAccuracy) {
    if (bgra == nullptr || width < 1 || height < 1 || bytesPerRow < static_cast<std::size_t>(width) * 4) return {};
    if (orientation == media::ImageOrientation::Up)
        return detectUpright(greyOf(bgra, width, height, bytesPerRow), highAccuracy);
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(packed.data() + static_cast<std::size_t>(y) * width * 4, bgra + y * bytesPerRow,
                    static_cast<std::size_t>(width) * 4);
    const std::shared_ptr<media::Bitmap> bitmap =
        media::bitmapFromBGRA(width, height, packed.data(), media::PixelFormat::bgraPremultiplied());
    if (bitmap == nullptr) return {};
    const media::ImageRef image = media::Image::create(bitmap, 1, orientation);
    return image ? detectFaceFeaturesInImage(*image, highAccuracy) : FaceDetection{};
}

void DetectUtility::beginDetectFaceFeaturesInAsset() {
    finishDetectFaceFeaturesInAsset();
    const std::lock_guard<std::mutex> lock(trackerMutex);
    tracker.emplace();
}

std::optional<FaceDetection> DetectUtility::detectFaceFeaturesInAssetImageBuffer(platform::PixelBuffer& buffer) {
    const std::lock_guard<std::mutex> lock(trackerMutex);
    if (!tracker) return std::nullopt;
    buffer.lock(true);
    cv::Mat gray = greyOf(buffer.baseAddress(), buffer.width(), buffer.height(), buffer.bytesPerRow());
    buffer.unlock(true);
    cv::equalizeHist(gray, gray);

    FaceDetection detection;
    detection.width = gray.cols;
    detection.height = gray.rows;
    const bool fullSearch = tracker->last.empty() || tracker->frame % kTrackingFullSearchInterval == 0;
    ++tracker->frame;
    if (!fullSearch) {
        // Around each face of the last frame, half its size again on every side.
        const cv::Rect frame(0, 0, gray.cols, gray.rows);
        for (const DetectedFace& face : tracker->last) {
            const cv::Rect around(static_cast<int>(face.x - face.width / 2), static_cast<int>(face.y - face.height / 2),
                                  static_cast<int>(face.width * 2), static_cast<int>(face.height * 2));
            std::vector<DetectedFace> found = detectInGray(gray, around & frame, false);
            if (!found.empty()) detection.faces.push_back(found.front());
        }
    }
    if (detection.faces.empty()) detection.faces = detectInGray(gray, cv::Rect(0, 0, gray.cols, gray.rows), false);
    tracker->last = detection.faces;
    return detection;
}

void DetectUtility::finishDetectFaceFeaturesInAsset() {
    const std::lock_guard<std::mutex> lock(trackerMutex);
    tracker.reset();
}

double DetectUtility::faceRotationForFeature(const FaceFeature& f, bool useAllPositions) {
    if (!f.hasLeftEye || !f.hasRightEye) return 0.0;
    if (f.hasMouth && useAllPositions) {
        const double mx = (static_cast<double>(f.leftEye.x) + f.rightEye.x) / 2.0;
        const double my = (static_cast<double>(f.leftEye.y) + f.rightEye.y) / 2.0;
        const float a1 = std::atan2(static_cast<float>(f.mouth.y - my), static_cast<float>(f.mouth.x - mx));
        const float a2 = std::atan2(static_cast<float>(f.mouth.y - my),
                                    static_cast<float>(static_cast<double>(f.mouth.x) - f.mouth.x));
        return static_cast<double>(a1 - a2);
    }
    return static_cast<double>(std::atan2(static_cast<float>(static_cast<double>(f.leftEye.y) - f.rightEye.y),
                                          static_cast<float>(static_cast<double>(f.leftEye.x) - f.rightEye.x)));
}

media::ImageRef DetectUtility::showFaceFeaturesInImage(const media::Image& image) {
    if (image.bitmap() == nullptr) return nullptr;
    const media::ImageRef upright =
        media::normalizeOrientation(media::Image::create(image.bitmap(), 1, image.imageOrientation()));
    if (upright == nullptr || upright->bitmap() == nullptr) return nullptr;
    std::vector<std::uint8_t> pixels = media::convertedPixels(*upright->bitmap());
    const int width = upright->pixelWidth(), height = upright->pixelHeight();
    if (pixels.empty()) return nullptr;
    const FaceDetection detection = detectUpright(greyOf(pixels.data(), width, height, static_cast<std::size_t>(width) * 4), true);
    cv::Mat canvas(height, width, CV_8UC4, pixels.data());
    // The angle is measured with y upwards; on these top-down rows it turns the other way.
    for (const FaceFeature& face : engineFaceFeatures(detection, width, height)) {
        const float degrees = static_cast<float>(-DetectUtility::faceRotationForFeature(face) * 57.2957795);
        const auto outline = [&](float cx, float cy, float w, float h) {
            cv::Point2f corners[4];
            cv::RotatedRect(cv::Point2f(cx, static_cast<float>(height) - cy), cv::Size2f(w, h), degrees).points(corners);
            std::vector<cv::Point> polygon(std::begin(corners), std::end(corners));
            cv::polylines(canvas, polygon, true, cv::Scalar(0, 0, 255, 255), 4, cv::LINE_AA);
        };
        outline(face.x + face.width / 2, face.y + face.height / 2, face.width, face.height);
        if (face.hasLeftEye) outline(face.leftEye.x, face.leftEye.y, 0.2f * face.width, 0.1f * face.height);
        if (face.hasRightEye) outline(face.rightEye.x, face.rightEye.y, 0.2f * face.width, 0.1f * face.height);
        if (face.hasMouth) outline(face.mouth.x, face.mouth.y, 0.5f * face.width, 0.2f * face.height);
    }
    const std::shared_ptr<media::Bitmap> bitmap =
        media::bitmapFromBGRA(width, height, pixels.data(), media::PixelFormat::bgraPremultiplied());
    return bitmap ? media::Image::create(bitmap) : nullptr;
}

std::vector<FaceFeature> engineFaceFeatures(const FaceDetection& detection, int viewportWidth, int viewportHeight) {
    std::vector<FaceFeature> features;
    if (detection.width < 1 || detection.height < 1) return features;
    const float sx = static_cast<float>(viewportWidth) / static_cast<float>(detection.width);
    const float sy = static_cast<float>(viewportHeight) / static_cast<float>(detection.height);
    const auto height = static_cast<float>(detection.height);
    auto point = [&](FacePoint p) { return CVector2<float>{p.x * sx, (height - p.y) * sy}; };
    for (const DetectedFace& face : detection.faces) {
        FaceFeature f;
        f.x = face.x * sx;
        f.y = (height - face.y - face.height) * sy;
        f.width = face.width * sx;
        f.height = face.height * sy;
        f.hasLeftEye = face.hasLeftEye;
        f.hasRightEye = face.hasRightEye;
        f.hasMouth = face.hasMouth;
        if (face.hasLeftEye) f.leftEye = point(face.leftEye);
        if (face.hasRightEye) f.rightEye = point(face.rightEye);
        if (face.hasMouth) f.mouth = point(face.mouth);
        f.rotation = static_cast<float>(DetectUtility::faceRotationForFeature(f, false));
        features.push_back(f);
    }
    return features;
}

void setEngineFaceFeatures(MoxelGraphicsController& engine, const FaceDetection& detection) {
    // In the frame of the picture they were found in: the engine places them in its viewport, and
    // again whenever that changes.
    engine.setFaceFeatures(engineFaceFeatures(detection, detection.width, detection.height), detection.width,
                           detection.height);
}

void findFacesOnTheCallingThreadOnly() {
    gCallingThreadOnly = true;
    cv::setNumThreads(0);
}

}  // namespace render_view
