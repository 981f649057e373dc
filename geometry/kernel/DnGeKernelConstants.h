/*
 * Supplies the string keys under which the link registry files its default kinds. Lookup compares
 * them byte for byte, so spelling and case matter.
 */
#pragma once
// Names of the dependency-link kinds that the geometry library registers at load. Objects
// link and look links up by these names.

inline constexpr const char* kDnGeLinkPointOnCurve = "PointOnCurve3d_Curve3d";
inline constexpr const char* kDnGeLinkPointOnSurface = "PointOnSurface_Surface";
inline constexpr const char* kDnGeLinkExactOffsetCurve = "ExactOffsetCurve_Curve";
inline constexpr const char* kDnGeLinkExactOffsetSurface = "ExactOffsetSurface_Surface";
inline constexpr const char* kDnGeLinkCompositeCurve = "CompositeCurve_Curve3d";
inline constexpr const char* kDnGeLinkCurveCurveInt = "CurveCurveInt3d_Curve3d";
inline constexpr const char* kDnGeLinkCurveSamplePoints = "Curve_SamplePoints";
inline constexpr const char* kDnGeLinkCurveIntervalBoundBlock = "Curve_IntervalBoundBlock";
inline constexpr const char* kDnGeLinkCurveSampleData = "Curve_SampleData";
inline constexpr const char* kDnGeLinkCompositeInvalidArc = "CompositeCurve_InvalidArc";
inline constexpr const char* kDnGeLinkExternalObject = "Entity_ExternalObj";
inline constexpr const char* kDnGeLinkCurveSurfaceInt = "CurveSurfaceInt_Entity3d";
// Each name here has a row in the registry's defaults table. A new name needs one too, or an
// explicit append, because find returns null for an unregistered name.
inline constexpr const char* kDnGeLinkSurfaceSurfaceInt = "SurfaceSurfaceInt_Surface";
