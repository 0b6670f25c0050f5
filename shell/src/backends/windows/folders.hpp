// The user's Downloads folder, the temporary folder and the documents
// folder, as Windows names them.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace pelikent::windows {

// The known folder FOLDERID_Downloads (where the user has moved it, under
// whatever name it has), looked up at every call; none when the system has
// no such folder or it does not exist.
std::optional<std::filesystem::path> downloads_folder();

// GetTempPathW: TMP, TEMP, USERPROFILE or the Windows folder, in that order.
std::filesystem::path temp_folder();

// Where open_document writes: "pelikent-belgeler" in the program's folder of
// the user's local application data (FOLDERID_LocalAppData\<identifier>),
// not in a temporary folder that may be shared (C:\Temp). The temporary
// folder only when the system names no such folder; the access list that
// the shell gives the folder and checks is what keeps others out.
std::filesystem::path documents_folder(std::string_view identifier);

}  // namespace pelikent::windows
