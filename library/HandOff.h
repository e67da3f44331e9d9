// Saving a finished picture to the library and the direct hand-offs to other apps. The album
// save stamps the metadata and saves through the saver (after checking access to the picture
// folder); a GIF, a movie or a Live Photo pair that was written as finished files is saved as
// those files. The other apps of the hand-offs (Messages, Instagram, Facebook, Messenger) do not
// exist on this system unless the environment says it can open their addresses: without them
// each road shows its "not available" alert and reports the share as failed. Every road reports
// once: failed, cancelled (the confirmation's "Cancel") or completed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/AssetSaver.h"
#include "media/Image.h"
#include "media/Metadata.h"
#include "media/ShareController.h"

namespace library {

inline constexpr const char* kActivityTypeSaveToAlbum = "SaveToCameraRoll";
inline constexpr const char* kActivityTypeMessage = "Message";

// The share report: (activity type, completed, error).
struct ShareReport {
    std::string activityType;
    bool completed = false;
    std::optional<std::string> error;
};
using ShareCompletion = std::function<void(const ShareReport&)>;

// A finished result as files (GIF bytes, a written movie, or a Live Photo pair); the roads that
// save it hand its files to the saver, which moves them: they are the caller's private files.
using SharedPicture = media::SharedFiles;

// The album save of a still: a copy of the metadata without the burst entry and with the bits
// (no metadata: the bits 46 whatever was asked), stamped, then exported. Without access to the
// picture folder the photo alert is shown and the completion gets no error.
void saveToAlbum(AssetSaver& saver, const media::ImageRef& image, const media::Metadata* metadata,
                 std::uint32_t bits, const std::function<void(const std::optional<std::string>&)>& completion);
// The library road of the share popover: GIF data, a Live Photo pair, a movie (their files moved
// into the library), else the still.
void shareToAlbum(AssetSaver& saver, const SharedPicture& shared, const media::Metadata* metadata,
                  const ShareCompletion& completion);

// Whether another app's address can be opened, and opening it (defaults: nothing can be opened).
void setHandOffEnvironment(std::function<bool(const std::string&)> canOpen, std::function<void(const std::string&)> open);
// Whether the destination ("Messages", "Instagram", "Facebook", "Messenger") can take a result of
// the kind: false when its road would only show its "not available" alert.
bool handOffAvailable(const std::string& destination, media::SharedKind kind);
// The destination's "not available" alert; the share then ends as failed.
void showHandOffError(const std::string& destination, const ShareCompletion& completion);

struct HandOffError {
    std::string domain;  // the destination's name
    int code = 1;
    std::string description;
};
// The error of a destination ("Messages", "Instagram", "Facebook", "Messenger").
HandOffError handOffError(const std::string& destination);
// The Instagram hand-off address: the asset address and caption with every character other than
// letters and digits percent-encoded.
std::string instagramHandOffURL(const std::string& assetURL, const std::string& caption);

void shareToMessage(AssetSaver& saver, const SharedPicture& shared, const ShareCompletion& completion);
void shareToInstagram(AssetSaver& saver, const SharedPicture& shared, const ShareCompletion& completion);
void shareToFacebook(AssetSaver& saver, const SharedPicture& shared, const ShareCompletion& completion);
void shareToMessenger(AssetSaver& saver, const SharedPicture& shared, const ShareCompletion& completion);

}  // namespace library
