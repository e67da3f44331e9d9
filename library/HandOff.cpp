/*
 * Takes a finished result either into the library through the saver, or on to another app once it
 * has been saved there. The album roads choose the saver call by what the share holds; a still has
 * its metadata stamped first. The Instagram, Facebook and Messenger roads check that the app can
 * take the share, save it, open the app's address and report, the last two asking for confirmation
 * before they save. Callbacks given to the saver capture locals by reference, so they must be
 * called before the save call returns.
 */
#include "library/HandOff.h"

#include <mutex>


#include "foundation/LogUtility.h"
#include "library/Access.h"
#include "library/PhotoLibrary.h"
#include "library/Thumbnails.h"
#include "media/FileUtility.h"
#include "media/MetadataCodec.h"
#include "foundation/PercentEncoding.h"

namespace library {

namespace fs = std::filesystem;

namespace {

// The two functions that reach other apps, shared by the whole process and touched only with the
// mutex held. Both start empty, which counts as nothing can be opened.
struct Environment {
    std::mutex mutex;
    std::function<bool(const std::string&)> canOpen;
    std::function<void(const std::string&)> open;
};

Environment& environment() {
    static Environment e;
    return e;
}

bool canOpenURL(const std::string& url) {
    std::function<bool(const std::string&)> f;
    {
        // Copied out here and called after the lock is released: the mutex is not recursive, so a
        // function that called setHandOffEnvironment while it was held would deadlock.
        std::lock_guard lock(environment().mutex);
        f = environment().canOpen;
    }
    return f && f(url);
}

// The environment can be replaced between the availability check and this call, so an empty
// function is possible here too and does nothing.
void openURL(const std::string& url) {
    std::function<void(const std::string&)> f;
    {
        std::lock_guard lock(environment().mutex);
        f = environment().open;
    }
    if (f) f(url);
}

// Asks before leaving for the other app; "Cancel" ends the share as cancelled.
void confirm(const std::string& title, const std::string& message, const std::function<void()>& onOK,
             const ShareCompletion& completion) {
    // The title doubles as the activity type of the cancelled report, so callers pass the
    // destination's name.
    presentAlert(Alert{title,
                       message,
                       {foundation::localized("Cancel"), foundation::localized("OK")},
                       [title, onOK, completion](int index) {
                           // Index 1 is OK by the button order above; another index, such as 0 for
                           // Cancel, counts as cancelled. After OK the report is left to onOK.
                           if (index == 1 && onOK)
                               onOK();
                           else if (index != 1 && completion)
                               completion(ShareReport{title, false, std::nullopt});
                       }});
}

// Saves the way the hand-off roads save: the movie, the GIF bytes, or the bitmap without
// metadata. The completion receives the new asset or none.
void saveForHandOff(AssetSaver& saver, const SharedPicture& shared, bool useGif,
                    const std::function<void(const std::optional<Asset>&)>& completion) {
    auto done = [&](bool, const std::optional<std::string>&, const std::optional<Asset>& asset) { completion(asset); };
    // A movie goes before a GIF. With useGif false, a share holding GIF bytes but no movie is
    // saved from its bitmap.
    if (!shared.movie.empty()) {
        saver.saveMovie(shared.movie, done);
    } else if (useGif && shared.gifData) {
        saver.saveGifData(*shared.gifData, done);
    } else {
        media::Metadata none;
        saver.exportNewAsset(shared.picture, &none, false, [&](const std::optional<std::string>& error) {
            completion(error ? std::nullopt : saver.lastAsset());
        });
    }
}

}  // namespace

void saveToAlbum(AssetSaver& saver, const media::ImageRef& image, const media::Metadata* metadata, std::uint32_t bits,
                 const std::function<void(const std::optional<std::string>&)>& completion) {
    media::Metadata md;
    if (metadata) {
        md = *metadata;
        md.removeBurstMetadata();
    } else {
        bits = 46;
    }
    // The position only when geotagging is on at this moment.
    if (!saver.settings().geotag) bits &= ~static_cast<std::uint32_t>(media::kAutoPopulateLocation);
    // The fallback bits are set before the location mask, so with geotagging off the location bit
    // is cleared from either set.
    md.autoPopulateMetadata(bits);
    if (hasPhotoAccess(saver.library().paths().pictures) != kAccessAuthorized) {
        showPhotoNotAuthorizedPrompt();
        if (completion) completion(std::nullopt);
        return;
    }
    saver.exportNewAsset(image, &md, false, [&](const std::optional<std::string>& error) {
        if (error)
            presentAlert(
                Alert{foundation::localized("Error"), *error, {foundation::localized("OK")}, nullptr});
        if (completion) completion(error);
    });
}

void shareToAlbum(AssetSaver& saver, const SharedPicture& shared, const media::Metadata* metadata,
                  const ShareCompletion& completion) {
    auto report = [&](const std::optional<std::string>& error) {
        if (completion) completion(ShareReport{kActivityTypeSaveToAlbum, !error, error});
    };
    auto saved = [&](bool, const std::optional<std::string>& error, const std::optional<Asset>&) { report(error); };
    // The order decides when a share holds several results: GIF bytes, then a Live Photo pair,
    // then a movie, and the bitmap last. saveForHandOff puts the movie ahead of the GIF instead.
    if (shared.gifData) {
        saver.saveGifData(*shared.gifData, saved);
    } else if (shared.kind() == media::SharedKind::LivePhoto) {
        // The position only when geotagging is on at this moment, as for every other still.
        if (!saver.settings().geotag) {
            // The still is stripped in memory and written back to its own path before the saver
            // takes the file. If reading, stripping or writing fails, the share ends with an error
            // and the pair is not saved.
            auto bytes = media::readFile(shared.livePhotoStill);
            if (!bytes || !media::removeLocation(*bytes))
                return report(std::string("The Live Photo could not be read."));
            std::string cause;
            if (!media::writeFileAtomically(shared.livePhotoStill, *bytes, &cause))
                return report("The Live Photo could not be written: " + cause + ".");
        }
        saver.saveLivePhoto(shared.livePhotoStill, shared.livePhotoMovie, saved);
    } else if (!shared.movie.empty()) {
        saver.saveMovie(shared.movie, saved);
    } else {
        saveToAlbum(saver, shared.picture, metadata, media::kAutoPopulateDateDigitized, report);
    }
}

void setHandOffEnvironment(std::function<bool(const std::string&)> canOpen, std::function<void(const std::string&)> open) {
    // Both functions change under one lock. Empty ones put the roads back to their "not available"
    // alerts.
    std::lock_guard lock(environment().mutex);
    environment().canOpen = std::move(canOpen);
    environment().open = std::move(open);
}

void showHandOffError(const std::string& destination, const ShareCompletion& completion) {
    HandOffError e = handOffError(destination);
    presentAlert(Alert{destination, e.description, {foundation::localized("OK")}, nullptr});
    if (completion) completion(ShareReport{destination, false, e.description});
}

bool handOffAvailable(const std::string& destination, media::SharedKind kind) {
    // No message composer exists on this system; Facebook takes movies only.
    if (destination == "Instagram") return canOpenURL("instagram://");
    if (destination == "Facebook") return kind == media::SharedKind::Movie && canOpenURL("fb://");
    if (destination == "Messenger") return canOpenURL("fb-messenger://");
    return false;
}

// The name is put in before the lookup, so each destination's sentence is looked up whole.
// "Messenger" gets the advice to install the app; a name outside the four, such as "Mail", gives
// just "Mail is not available."
HandOffError handOffError(const std::string& destination) {
    std::string text;
    if (destination == "Messages")
        text = "Messages not available. Message sharing may not be supported on this device or is not available at "
               "this time.";
    else
        text = destination + (destination == "Messenger" || destination == "Facebook" || destination == "Instagram"
                                  ? " is not available. To share with " + destination + ", make sure you have " +
                                        destination + " installed on your device."
                                  : " is not available.");
    return {destination, 1, foundation::localized(text)};
}

// Both values are encoded because an & inside a path or caption would otherwise start a new
// parameter.
std::string instagramHandOffURL(const std::string& assetURL, const std::string& caption) {
    return "instagram://library?AssetPath=" + foundation::percentEncoded(assetURL) +
           "&InstagramCaption=" + foundation::percentEncoded(caption);
}

void shareToMessage(AssetSaver&, const SharedPicture&, const ShareCompletion& completion) {
    // No message composer exists on this system.
    showHandOffError("Messages", completion);
}

void shareToInstagram(AssetSaver& saver, const SharedPicture& shared, const ShareCompletion& completion) {
    // Checked before saving, so an unavailable app leaves no new asset in the library.
    if (!handOffAvailable("Instagram", shared.kind())) return showHandOffError("Instagram", completion);
    saveForHandOff(saver, shared, false, [&](const std::optional<Asset>& asset) {
        std::string url = asset ? fileUri(saver.library().absolutePath(*asset)) : std::string();
        openURL(instagramHandOffURL(url, ""));
        if (completion) completion(ShareReport{"Instagram", true, std::nullopt});
    });
}

void shareToFacebook(AssetSaver& saver, const SharedPicture& shared, const ShareCompletion& completion) {
    if (!handOffAvailable("Facebook", shared.kind())) return showHandOffError("Facebook", completion);
    // The OK handler may run after this function has returned, so it holds its own copy of the
    // share. The saver is held by pointer and must still exist when the alert is answered, as must
    // the files the share names.
    AssetSaver* s = &saver;
    SharedPicture copy = shared;
    confirm(
        "Facebook",
        foundation::localized(
            "Quillora will now save your video to Photos and launch Facebook. Tap the Photo/Video button in "
            "your post to attach the saved video."),
        [s, copy, completion] {
            saveForHandOff(*s, copy, false, [&completion](const std::optional<Asset>&) {
                openURL("fb://");
                if (completion) completion(ShareReport{"Facebook", true, std::nullopt});
            });
        },
        completion);
}

void shareToMessenger(AssetSaver& saver, const SharedPicture& shared, const ShareCompletion& completion) {
    if (!handOffAvailable("Messenger", shared.kind())) return showHandOffError("Messenger", completion);
    std::string message;
    // Tested in the same order as in saveForHandOff with useGif true (movie, GIF, photo), so the
    // message names what will be saved; change both together.
    if (!shared.movie.empty())
        message = "Quillora will now save your video to Photos and launch Messenger. Tap the Photo/Video button in "
                  "your message to attach the saved video.";
    else if (shared.gifData)
        message = "Quillora will now save your GIF to Photos and launch Messenger. Tap the Photo button in your "
                  "message to attach the saved GIF.";
    else
        message = "Quillora will now save your photo to Photos and launch Messenger. Tap the Photo button in your "
                  "message to attach the saved photo.";
    AssetSaver* s = &saver;
    SharedPicture copy = shared;
    confirm(
        "Messenger", foundation::localized(message),
        [s, copy, completion] {
            // True here, unlike on the other roads, so GIF bytes are saved as a GIF. The
            // completion captured by reference is the handler's own copy, which lives as long as
            // the handler.
            saveForHandOff(*s, copy, true, [&completion](const std::optional<Asset>&) {
                openURL("fb-messenger://");
                if (completion) completion(ShareReport{"Messenger", true, std::nullopt});
            });
        },
        completion);
}

}  // namespace library
