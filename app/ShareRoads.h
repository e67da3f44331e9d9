// The share roads behind the destination chooser, and the job that makes a road's result on a
// thread of its own.
#pragma once

#include <QObject>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/ResultProducer.h"
#include "app/ShareScreens.h"
#include "library/HandOff.h"

class QWidget;

namespace app {

// One result made by the producer on a thread of its own. It speaks on the main thread only:
// `started` when it is started, `progressChanged` as the result is made, and `finished` once with
// what was made (a result or the producer's reason), from when on the result's files are the
// receiver's. A cancelled job tells nothing more and gives back whatever it made; so does a job
// deleted before it finished, whose deletion stops it and waits for its thread.
class ShareJob : public QObject {
    Q_OBJECT
public:
    ShareJob(std::shared_ptr<const ResultProducer> producer, ShareType type, QObject* parent = nullptr);
    ~ShareJob() override;
    ShareJob(const ShareJob&) = delete;
    ShareJob& operator=(const ShareJob&) = delete;

    // Once; a second call does nothing.
    void start();
    // Stops the result being made; nothing made stays.
    void cancel();
    bool cancelled() const { return cancelled_; }
    // Whether its thread still makes the result (a cancelled one included).
    bool running() const { return started_ && !done_; }

signals:
    void started();
    // The share of the result made, 0 to 1.
    void progressChanged(double done);
    void finished(const app::ProducedResult& result);

private:
    // The result's files go back, unless they were handed on.
    void discard();
    // On the main thread once the thread has made the result.
    void made();

    std::shared_ptr<const ResultProducer> producer_;
    ShareType type_;
    bool started_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::optional<ProducedResult> result_;  // made and not yet handed on
    std::thread thread_;
};

// The share roads behind the destination chooser, from the producer's results. Each road asks
// first whether its destination can take the result, then has the result made by a job (one at a
// time; the main thread goes on), then saves it to the album (the saver moves the produced files),
// opens it in the share sheet, or hands it to another app. Progress is reported as it is made; a
// failure reports the producer's reason; Cancel stops the result, reports the share as cancelled
// and leaves no file. The produced files go when the share ends.
class ShareRoads : public QObject {
    Q_OBJECT
public:
    ShareRoads(std::shared_ptr<const ResultProducer> producer, ShareSheetContext context);
    // Stops a result being made and waits for its thread.
    ~ShareRoads() override;
    // Opens the sheet at once (parented to the parent); it shows the progress until the result
    // comes.
    ShareSheet* present(ShareType type, QWidget* parent, ShareSheet::Completion completion);
    void save(ShareType type, const library::ShareCompletion& completion);
    // The destinations Messages to Messenger (the others do nothing). A destination that cannot
    // take the result shows its alert and reports at once, and nothing is made.
    void handOff(ShareDestination destination, ShareType type, const library::ShareCompletion& completion);
    // Stops the result being made: the road reports the share cancelled; nothing is left on disk.
    void cancel();
    // Whether a result is being made (its thread still runs, a cancelled one included).
    bool producing() const;
    // Ends the share: the produced files are given back.
    void finish();
    // The files the producer wrote for this share and not yet given back.
    const std::vector<std::filesystem::path>& producedFiles() const { return produced_; }

signals:
    // The share of the result made (0 to 1), as it is made.
    void progressChanged(double done);

private:
    using Delivery = std::function<void(const ProducedResult&)>;
    // Has the result made by a job of its own; `deliver` runs on the main thread unless cancelled,
    // `cancelled` when the result is stopped.
    void make(ShareType type, Delivery deliver, std::function<void()> cancelled);
    // Stops the result being made and waits for its thread; `report`: its road reports cancelled.
    void stopJob(bool report);

    std::shared_ptr<const ResultProducer> producer_;
    ShareSheetContext context_;
    std::vector<std::filesystem::path> produced_;
    // The job in hand, a child of the roads; a finished one goes once it has finished speaking.
    ShareJob* job_ = nullptr;
    // What the road of the job in hand does when it is stopped (main thread only).
    std::function<void()> onCancel_;
};

}  // namespace app
