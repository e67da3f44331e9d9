// Edit sessions side by side: each session's controllers write into the session's own render view,
// whichever render view the process made last.
#include "app/EditSession.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentStyle.h"
#include "parameters/ParameterVocabulary.h"
#include "render_view/GraphicsView.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "styles/StyleRegistry.h"
#include "tests/app/support/AppTestSupport.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A session as the program makes it, let go of as the edit screen lets go of it.
struct Session {
    app::EditSession session = app::EditSession::create();
    ~Session() {
        session.adjustments->setTarget(nullptr);
        delete session.graphicsView;
    }
    render_view::GraphicsView& view() const { return session.graphicsView->graphicsView()->view(); }
};

// Every parameter's value as the render view holds it.
std::vector<float> values(render_view::GraphicsView& view) {
    std::vector<float> all;
    for (const parameters::Parameter& parameter : parameters::vocabulary()) all.push_back(view.getAdjustment(parameter.key));
    return all;
}

TEST(EditSession, EachSessionsChangesReachItsOwnRenderViewOnly) {
    styles::registerStylePresets();
    struct Change {
        const char* name;
        // `which` 0 for the first session, 1 for the second: each makes a change of its own.
        std::function<void(app::EditSession&, int which)> apply;
    };
    const Change changes[] = {
        {"look", [](app::EditSession& s, int which) { s.styles->applyStyle(*s.styles->styles()[which ? 4 : 1]); }},
        {"animation",
         [](app::EditSession& s, int which) { s.animations->applyAnimation(s.animations->animations()[which ? 7 : 3]); }},
        {"wave adjustment",
         [](app::EditSession& s, int which) { s.objects->adjustmentWithName("Amplitude")->setValue(which ? 0.2 : 0.9); }},
    };
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "through the latest-only queue" : "at once");
        Session first;
        Session second;
        // Made last: the process's registered render view.
        render_view::GraphicsView bystander;
        Session* sessions[] = {&first, &second};
        for (Session* s : sessions) s->session.adjustments->setUseAdjustmentsRenderQueue(queued);
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name);
            for (int which = 0; which < 2; ++which) {
                Session& changed = *sessions[which];
                Session& other = *sessions[1 - which];
                const std::vector<float> before = values(changed.view());
                const std::vector<float> otherBefore = values(other.view());
                const std::vector<float> bystanderBefore = values(bystander);
                change.apply(changed.session, which);
                EXPECT_TRUE(apptest::waitFor([&] { return values(changed.view()) != before; }, 5000))
                    << "session " << which << "'s change never reached its view";
                EXPECT_EQ(values(other.view()), otherBefore) << "reached the other session's view";
                EXPECT_EQ(values(bystander), bystanderBefore) << "reached the view made last";
            }
        }
    }
}

}  // namespace
