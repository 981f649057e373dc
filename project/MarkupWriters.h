#pragma once
// Writers of the user content under "Measurements": a markup becomes an "XVMarkup" (fill
// colour, annotation, vertices, normals, triangles), an annotation record an
// "AnnotationInfo", an attached project's paths a "FileReference". The engine-state save
// calls them for each entry it writes; they only read the records.

#include "platform/engine/EngineAnnotations.h"

#include <string>

class CxvpAnnotationInfo;
class CxvpFileReference;
class CxvpMeasurements;

namespace Velmora::Oravex::Data {

// False, with the reason in `error`, when a triangle index does not fit the file's 32-bit
// indices; the markup's element is then left incomplete and the save must fail.
bool writeMarkup(const Engine::XVMarkup& markup, CxvpMeasurements* measurements, std::wstring& error);
void writeAnnotationInfo(const Engine::XVAnnotationRecord& annotation, CxvpAnnotationInfo* element);
void writeFileReference(const std::wstring& path, const std::wstring& relativePath, CxvpFileReference* element);

} // namespace Velmora::Oravex::Data
