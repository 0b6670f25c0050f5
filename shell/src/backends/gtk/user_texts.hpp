// The GTK backend's texts a user can meet (Turkish, byte for byte): the
// start-up failures the program stops with. A system's text, when there is
// one, follows them.
#pragma once

#include <string_view>

namespace pelikent::gtk::user_texts {

// The identifier follows.
inline constexpr std::string_view identifier_invalid = "geçerli bir uygulama kimliği değil: ";
inline constexpr std::string_view not_registered = "uygulama kaydedilemedi: ";
inline constexpr std::string_view identifier_unusable_for_data =
    "web sitesi verileri klasörleri için kullanılamayan kimlik: ";
inline constexpr std::string_view website_data_not_made = "web sitesi verileri yöneticisi oluşturulamadı";
inline constexpr std::string_view web_context_not_made = "web bağlamı oluşturulamadı";
inline constexpr std::string_view navigation_channel_not_opened = "gezinme kanalı açılamadı: ";
// The module's name, then where it was looked for.
inline constexpr std::string_view web_process_extension_missing = "web süreci eklentisi bulunamadı: ";

// The label of a notification's default action (clicking the notice shows
// the main window): the tray item's text for the same thing.
inline constexpr const char* notification_default_action = "Pelikent'i aç";
// A page that has stopped answering: the question, and its two answers.
inline constexpr std::string_view hang_title = "Pelikent yanıt vermiyor";
inline constexpr std::string_view hang_question = "Sayfa yanıt vermiyor. Beklemek mi, yeniden yüklemek mi istersiniz?";
inline constexpr std::string_view hang_wait = "Bekle";
inline constexpr std::string_view hang_reload = "Yeniden yükle";

}  // namespace pelikent::gtk::user_texts
