#pragma once
// The engine's cameras. ktCamera is the base every viewport camera derives from and saves
// itself into an element; ktTarskCamera is the perspective camera with near and far planes
// that the project adjusts to the extent of its scans (far 1000, near 0.01 at start).
// Owned by the engine state or a viewport; used on the engine's thread.

#include "platform/engine/EngineSaveTarget.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::Engine {

class ktCamera {
public:
    virtual ~ktCamera() = default;

    const Foundation::XVVector3T<double>& getEye() const { return mEye; }
    void setEye(const Foundation::XVVector3T<double>& e) { mEye = e; }
    const Foundation::XVVector3T<double>& getCenter() const { return mCenter; }
    void setCenter(const Foundation::XVVector3T<double>& c) { mCenter = c; }
    const Foundation::XVVector3T<double>& getUp() const { return mUp; }
    void setUp(const Foundation::XVVector3T<double>& u) { mUp = u; }

    // Writes the camera as an "Camera" child with its eye, center and up.
    virtual void onSave(IEngineSaveTarget& element) const;

private:
    Foundation::XVVector3T<double> mEye{4.0, 4.0, 4.0};
    Foundation::XVVector3T<double> mCenter{};
    Foundation::XVVector3T<double> mUp{0.0, 0.0, 1.0};
};

class ktTarskCamera : public ktCamera {
public:
    static constexpr double kDefaultFarPlane = 1000.0;
    static constexpr double kDefaultNearPlane = 0.01;

    double getCameraFarPlane() const { return mFar; }
    double getCameraNearPlane() const { return mNear; }
    void setCameraFarPlane(double far) { mFar = far; }
    void setCameraNearPlane(double near) { mNear = near; }

    void onSave(IEngineSaveTarget& element) const override;

private:
    double mFar = kDefaultFarPlane;
    double mNear = kDefaultNearPlane;
};

} // namespace Velmora::Oravex::Engine
