/*
 * Reaches the advertising service purely by registered names, so this code needs none of its
 * types. A call finds the first active component of the registered type, looks up the operation on
 * its actual type, checks that it takes no argument, and invokes it.
 */
#include "adverts.h"

#include "runtime/runtime.h"

using namespace ironpaw;

namespace campaign_detail {

namespace {
const char* const kAdsManager = "AdsManager";

Component* FindAdverts() {
    World* world = World::Current();
    const TypeInfo* wanted = TypeRegistry::Instance().Find(kAdsManager);
    if (!world || !wanted) return nullptr;
    Component* found = nullptr;
    // `IsA` also accepts types derived from the wanted one. The result tells the visit whether to
    // go on, and the loop condition stops at the first match within an object.
    world->VisitSceneObjects(false, [&](const SceneObject& o) {
        for (size_t i = 0; i < o.ComponentCount() && !found; ++i) {
            Component& c = o.ComponentAt(i);
            if (c.IsDestroying() || !c.IsActiveAndEnabled()) continue;
            const TypeInfo* t = TypeRegistry::Instance().OfObject(c);
            if (t && t->IsA(*wanted)) found = &c;
        }
        return found == nullptr;
    });
    return found;
}
}  // namespace

bool CallAdverts(const std::string& op) {
    Component* ads = FindAdverts();
    if (!ads) {
        Log::Error(std::string("There is No Instance Available of type: ") + kAdsManager + " !");
        return false;
    }
    const TypeInfo* type = TypeRegistry::Instance().OfObject(*ads);
    const OpInfo* info = type ? type->FindOp(op) : nullptr;
    if (!info || info->arg != ArgKind::None || !info->invoke) {
        Log::Error(std::string(kAdsManager) + " has no operation " + op + " without an argument");
        return false;
    }
    info->invoke(*ads, Value{});
    return true;
}

// Each call does its own lookup and logs its own error; the second is tried even when the first
// fails.
void BannerOffInterstitialOn() {
    CallAdverts("DestoryBanner");
    CallAdverts("ShowInterstialAds");
}

}  // namespace campaign_detail
