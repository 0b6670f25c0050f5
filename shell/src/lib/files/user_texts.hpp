// The file primitives' texts a user can meet (Turkish, byte for byte): why a
// private folder is refused, and the system error that has no text of its
// own. They follow the core's own text ("belge klasörü kullanılamıyor: ",
// "dosya yazılamadı: ").
#pragma once

#include <string_view>

namespace pelikent::files::user_texts {

inline constexpr std::string_view folder_not_its_own = "kendine ait bir klasör değil";
inline constexpr std::string_view folder_of_another_user = "başka bir kullanıcının klasörü";
inline constexpr std::string_view folder_open_to_others = "başkaları da girebiliyor";
// Followed by the error's code.
inline constexpr std::string_view system_error = "sistem hatası ";

}  // namespace pelikent::files::user_texts
