#include "app/ShareRoads.h"

#include <QPointer>
#include <QWidget>

#include "library/AssetSaver.h"
#include "media/FileUtility.h"
#include "platform/process/Starts.h"
#include "platform/qt/HandOff.h"

#include <string>
#include <utility>

namespace app {

namespace fs = std::filesystem;

namespace {

void giveBack(const fs::path& file) {
    media::HMFileUtility::markUniqueFilenameForDelete(file.string());
    media::HMFileUtility::checkAndValidateFileNames();
}

}  // namespace

// ---- The job ----

ShareJob::ShareJob(std::shared_ptr<const ResultProducer> producer, ShareType type, QObject* parent)
    : QObject(parent), producer_(std::move(producer)), type_(type) {}

ShareJob::~ShareJob() {
    cancelled_ = true;
    if (thread_.joinable()) thread_.join();
    discard();
}

void ShareJob::discard() {
    std::optional<ProducedResult> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(result_);
    }
    if (left)
        for (const fs::path& file : left->files.files()) giveBack(file);
}

void ShareJob::start() {
    if (started_) return;
    started_ = true;
    emit started();
    // The job's deletion joins the thread, so `this` outlives it; what it posts to the main thread
    // is dropped with the job.
    thread_ = platform::startThread("the share's thread", "the share is refused", [this] {
        ProducedResult result = producer_->produce(type_, [this](double done) {
            if (cancelled_) return false;
            platform::qt::postTo(this, [this, done] {
                if (!cancelled_) emit progressChanged(done);
            });
            return true;
        });
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(result);
        }
        // Stopped meanwhile: nothing made stays.
        if (cancelled_) discard();
        done_ = true;
        platform::qt::postTo(this, [this] { made(); });
    });
    if (thread_.joinable()) return;
    // No thread for it: the share ends in a failure the screen shows, as any that made nothing.
    {
        std::lock_guard lock(mutex_);
        result_ = ProducedResult{};
        result_->error = "The system could not start the work (too many tasks running); try again later.";
    }
    done_ = true;
    platform::qt::postTo(this, [this] { made(); });
}

void ShareJob::made() {
    if (thread_.joinable()) thread_.join();
    std::optional<ProducedResult> result;
    {
        std::lock_guard lock(mutex_);
        result.swap(result_);
    }
    if (!result) return;
    if (cancelled_) {
        // Stopped after it was made: nothing stays.
        for (const fs::path& file : result->files.files()) giveBack(file);
        return;
    }
    emit finished(*result);
}

void ShareJob::cancel() { cancelled_ = true; }

// ---- The roads ----

ShareRoads::ShareRoads(std::shared_ptr<const ResultProducer> producer, ShareSheetContext context)
    : producer_(std::move(producer)), context_(std::move(context)) {
    if (!context_.launcher) context_.launcher = media::programLauncher();
    // The other apps' addresses are asked of the launcher: none of them opens here.
    std::weak_ptr<media::ProgramLauncher> launcher = context_.launcher;
    library::setHandOffEnvironment(
        [launcher](const std::string& url) {
            auto l = launcher.lock();
            return l && l->canOpenURL(url);
        },
        [launcher](const std::string& url) {
            if (auto l = launcher.lock()) l->launch("xdg-open", {url});
        });
}

ShareRoads::~ShareRoads() {
    stopJob(false);
    finish();
}

bool ShareRoads::producing() const { return job_ && job_->running(); }

void ShareRoads::stopJob(bool report) {
    if (!job_) return;
    std::unique_ptr<ShareJob> job(std::exchange(job_, nullptr));
    std::function<void()> onCancel = std::exchange(onCancel_, nullptr);
    // A result still wanted and superseded by another: its road ends as cancelled.
    if (report && !job->cancelled() && onCancel) onCancel();
    // Deleting the job stops it, waits for its thread and gives back what it made.
    job->cancel();
}

void ShareRoads::make(ShareType type, Delivery deliver, std::function<void()> cancelled) {
    stopJob(true);
    onCancel_ = std::move(cancelled);
    auto* job = new ShareJob(producer_, type, this);
    job_ = job;
    connect(job, &ShareJob::progressChanged, this, &ShareRoads::progressChanged);
    connect(job, &ShareJob::finished, this, [this, job, deliver = std::move(deliver)](const ProducedResult& made) {
        // The job has handed its result on; it goes once it has finished speaking.
        if (job_ == job) job_ = nullptr;
        job->deleteLater();
        for (const fs::path& file : made.files.files()) produced_.push_back(file);
        onCancel_ = nullptr;
        deliver(made);
    });
    job->start();
}

void ShareRoads::cancel() {
    if (!job_ || job_->cancelled()) return;
    job_->cancel();
    if (onCancel_) std::exchange(onCancel_, nullptr)();
}

ShareSheet* ShareRoads::present(ShareType type, QWidget* parent, ShareSheet::Completion completion) {
    auto* sheet = new ShareSheet(context_, parent);
    sheet->setCompletionHandler(std::move(completion));
    QPointer<ShareSheet> guard(sheet);
    QPointer<ShareRoads> self(this);
    // The sheet's end (Cancel, closed) stops the result it was waiting for.
    sheet->setEndBlock([self] {
        if (self) self->cancel();
    });
    connect(this, &ShareRoads::progressChanged, sheet, &ShareSheet::setProgress);
    std::shared_ptr<media::Metadata> metadata = producer_->processedImageMetadata();
    make(
        type,
        [guard, metadata](const ProducedResult& result) {
            if (!guard) return;
            if (!result.ok()) return guard->resultFailed(result.error);
            guard->setResult(result.files, result.metadata ? result.metadata : metadata);
        },
        nullptr);
    return sheet;
}

void ShareRoads::save(ShareType type, const library::ShareCompletion& completion) {
    library::AssetSaver* saver = context_.saver;
    if (!saver) {
        if (completion) completion({library::kActivityTypeSaveToAlbum, false, std::string("There is no album.")});
        return;
    }
    make(
        type,
        [saver, completion](const ProducedResult& result) {
            if (!result.ok()) {
                if (completion) completion({library::kActivityTypeSaveToAlbum, false, result.error});
                return;
            }
            // The produced files are moved into the album.
            library::shareToAlbum(*saver, result.files, result.metadata.get(), completion);
        },
        [completion] {
            if (completion) completion({library::kActivityTypeSaveToAlbum, false, std::nullopt});
        });
}

namespace {

// The road of a destination that hands the result to another app: the app's name (its button's
// title) and its hand-off.
struct HandOffRoad {
    const char* name;
    void (*share)(library::AssetSaver&, const media::SharedFiles&, const library::ShareCompletion&);
};

std::optional<HandOffRoad> handOffRoad(ShareDestination destination) {
    using Share = void (*)(library::AssetSaver&, const media::SharedFiles&, const library::ShareCompletion&);
    Share share = nullptr;
    switch (destination) {
        case ShareDestination::Messages: share = &library::shareToMessage; break;
        case ShareDestination::Instagram: share = &library::shareToInstagram; break;
        case ShareDestination::Facebook: share = &library::shareToFacebook; break;
        case ShareDestination::Messenger: share = &library::shareToMessenger; break;
        case ShareDestination::Save:
        case ShareDestination::Share: return std::nullopt;
    }
    if (share == nullptr) return std::nullopt;
    return HandOffRoad{shareDestinationTitle(destination), share};
}

}  // namespace

void ShareRoads::handOff(ShareDestination destination, ShareType type, const library::ShareCompletion& completion) {
    const std::optional<HandOffRoad> road = handOffRoad(destination);
    if (!road) return;
    const std::string name = road->name;
    library::AssetSaver* saver = context_.saver;
    // Asked first: a destination that cannot take the result gets nothing made.
    if (!saver || !library::handOffAvailable(name, sharedKindOf(type))) return library::showHandOffError(name, completion);
    make(
        type,
        [saver, share = road->share, name, completion](const ProducedResult& result) {
            if (!result.ok()) {
                if (completion) completion({name, false, result.error});
                return;
            }
            share(*saver, result.files, completion);
        },
        [name, completion] {
            if (completion) completion({name, false, std::nullopt});
        });
}

void ShareRoads::finish() {
    for (const fs::path& file : produced_) giveBack(file);
    produced_.clear();
}

}  // namespace app
