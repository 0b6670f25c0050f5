// The core's texts a user can meet (Turkish, byte for byte): what the
// notifications say, what a page's failed command tells its user, and the
// start-up failures the program stops with. The backends keep theirs in a
// user_texts.hpp of their own, and so do the file primitives (files/).
#pragma once

#include <string_view>

namespace pelikent::user_texts {

// Start-up: each followed by the error's description, or whole.
inline constexpr std::string_view start_failed = "Pelikent başlatılamadı: ";
inline constexpr std::string_view panel_address_invalid = "panel adresi geçersiz: ";
inline constexpr std::string_view no_window_icon = "pencere simgesi yok";
inline constexpr std::string_view thread_not_started = "iş parçacığı başlatılamadı: ";
inline constexpr std::string_view print_job_not_started = "Pelikent yazdırma işini başlatamadı: ";

// The tray icon's menu.
inline constexpr std::string_view tray_show = "Pelikent'i aç";
inline constexpr std::string_view tray_reload = "Yenile";
inline constexpr std::string_view tray_quit = "Çıkış";

// The print window's title.
inline constexpr std::string_view print_window_title = "Yazdır";

// Downloads: the notification of a saved file (its name, then the suffix)
// and of one that could not be saved.
inline constexpr std::string_view download_saved_title = "İndirme tamamlandı";
inline constexpr std::string_view download_saved_body_suffix = " İndirilenler klasörüne kaydedildi.";
inline constexpr std::string_view download_not_saved_title = "İndirme tamamlanamadı";
inline constexpr std::string_view download_not_saved_body = "Dosya kaydedilemedi; yeniden deneyin.";
// A document larger than a page may hand over: retrying cannot help.
inline constexpr std::string_view document_not_opened_title = "Belge açılamadı";
inline constexpr std::string_view document_too_large_body = "Belge çok büyük: en fazla 300 MiB açılabilir.";

// The failure texts of the file commands.
inline constexpr std::string_view file_undecodable = "dosya çözülemedi: ";
inline constexpr std::string_view no_free_file_name = "kaydedilecek boş dosya adı kalmadı";
inline constexpr std::string_view file_not_written = "dosya yazılamadı: ";
inline constexpr std::string_view file_too_large = "dosya çok büyük: en fazla 300 MiB kaydedilebilir";
inline constexpr std::string_view document_undecodable = "belge çözülemedi: ";
inline constexpr std::string_view document_type_refused = "belge açılmadı: bu dosya türü açılmaz: ";
inline constexpr std::string_view document_without_type = "belge açılmadı: dosya türü yok: ";
inline constexpr std::string_view document_too_large = "belge çok büyük: en fazla 300 MiB açılabilir";
inline constexpr std::string_view documents_folder_unusable = "belge klasörü kullanılamıyor: ";

}  // namespace pelikent::user_texts
