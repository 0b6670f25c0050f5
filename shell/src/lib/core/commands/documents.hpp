// Documents that the panel makes inside the page (chiefly PDF files): written
// into the temporary folder and handed to the system's default application.
#pragma once

#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::commands {

inline constexpr std::string_view document_fallback_name = "belge.pdf";

// The open_document command. The file is written whatever its name, but only
// a plain document or image type is handed to the default application:
// anything else (pages with scripts, programs, names without a type) would
// let a page start code through the system's file associations.
platform::Result<> open_document(platform::App& app, std::string_view name, std::string_view data_base64);

// Whether a file of this name may be opened with the default application.
bool opens_with_default_application(std::string_view file_name);

}  // namespace pelikent::commands
