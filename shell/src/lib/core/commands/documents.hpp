// Documents that the panel makes inside the page (chiefly PDF files): written
// into a folder of the shell's own that only the user can enter, readable by
// the user alone, and handed to the system's default application.
#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::commands {

inline constexpr std::string_view document_fallback_name = "belge.pdf";

// A document stays this long after it was written; then the next start
// removes it (the viewer has long read it).
inline constexpr std::chrono::hours document_lifetime{24};

// The open_document command. Only a plain document or image type is
// written and handed to the default application: anything else (pages with
// scripts, programs, names without a type) would let a page start code
// through the system's file associations, and is refused before a byte is
// written. `data_base64` is decoded in place (the text is used up).
platform::Result<> open_document(platform::App& app, std::string_view name, std::span<char> data_base64);

// Removes the documents written more than document_lifetime before `now`.
void remove_old_documents(platform::App& app, std::filesystem::file_time_type now);

// Whether a file of this name may be opened with the default application.
bool opens_with_default_application(std::string_view file_name);

// The same, with the refusal's text for the page ("belge açılmadı: …").
platform::Result<> judge_document_type(std::string_view document);

// The decoding failure's prefix: "belge çözülemedi: ".
std::string_view document_undecodable_prefix();

}  // namespace pelikent::commands
