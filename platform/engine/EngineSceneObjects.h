#pragma once
// The engine's small scene objects that a project holds but this library only creates,
// resets and destroys: the limit-box filter, the selection, the construction grid, and the
// rendering helpers (effect manager, mirror-ball renderers, line renderers). Rendering runs
// on the CPU preview alone, so the helpers keep their links and draw nothing.

namespace Velmora::Oravex::Engine {

class XVLimitBoxFilter {
public:
    void reset() { ++mResetCount; }
    unsigned getResetCount() const { return mResetCount; }

private:
    unsigned mResetCount = 0;
};

class ktSelection {
public:
    void clearAll() { mCount = 0; }
    unsigned getCount() const { return mCount; }

private:
    unsigned mCount = 0;
};

class ktConstructionGrid {
public:
    void reset() { mVisible = false; }
    bool isVisible() const { return mVisible; }

private:
    bool mVisible = false;
};

class KEffectManager {};

// Base of the renderers that draw through the effect manager.
class EffectRenderer {
public:
    virtual ~EffectRenderer() = default;
    void setEffectManager(KEffectManager* manager) { mEffects = manager; }
    KEffectManager* getEffectManager() const { return mEffects; }

private:
    KEffectManager* mEffects = nullptr;
};

class KMirrorBallRenderManager : public EffectRenderer {};
class KMirrorBallPanoBoard : public EffectRenderer {};
class KAALine : public EffectRenderer {};
class KLine : public EffectRenderer {};
class KAAStippleLine : public EffectRenderer {};
class KStippleLine : public EffectRenderer {};

} // namespace Velmora::Oravex::Engine
