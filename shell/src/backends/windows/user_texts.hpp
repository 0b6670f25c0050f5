// The Windows backend's texts a user can meet (Turkish, byte for byte): the
// start-up failures the program stops with, the message of an engine that
// could not be brought back, and the failures of the desktop services. A
// system's text or code, when there is one, follows them.
#pragma once

#include <string_view>

namespace pelikent::windows::user_texts {

// Start-up.
inline constexpr std::string_view com_not_started = "COM arayüz iş parçacığında başlatılamadı";
inline constexpr std::string_view ui_window_not_made = "arayüz iş parçacığının ileti penceresi yapılamadı";
inline constexpr std::string_view single_instance_unchecked = "tek kopya denetlenemedi: ";
inline constexpr std::string_view single_instance_window_not_made = "tek kopya penceresi yapılamadı: ";
inline constexpr std::string_view local_app_data_unknown = "yerel uygulama verileri klasörü bulunamadı";
// The runtime: the address to fetch it from, then the rest of the text.
inline constexpr std::string_view runtime_missing = "Microsoft Edge WebView2 Runtime bulunamadı; ";
inline constexpr std::string_view runtime_missing_rest = " adresinden indirip kurun";
inline constexpr std::string_view environment_not_made = "Microsoft Edge WebView2 ortamı oluşturulamadı";
// A window's label in quotes comes first.
inline constexpr std::string_view window_not_made = " penceresi yapılamadı: ";
inline constexpr std::string_view web_view_not_made = " penceresinin web görünümü yapılamadı: ";
// A registration the window's safety rests on failed: which, then the system's text.
inline constexpr std::string_view view_not_safe = " penceresinin web görünümü kurulamadı: ";

// The engine's browser process ended and could not be started again.
inline constexpr std::string_view engine_lost =
    "Pelikent'in web görünümü (Microsoft Edge WebView2) üst üste kapandı ve yeniden başlatılamadı; Pelikent "
    "kapanıyor. Kaydedilmiş dosyalarınız yerinde; Pelikent'i yeniden açabilirsiniz.";

// A page that has stopped answering: the question, and its two answers.
inline constexpr std::string_view hang_title = "Pelikent yanıt vermiyor";
inline constexpr std::string_view hang_question = "Sayfa yanıt vermiyor. Beklemek mi, yeniden yüklemek mi istersiniz?";
inline constexpr std::string_view hang_wait = "Bekle";
inline constexpr std::string_view hang_reload = "Yeniden yükle";

// The desktop services.
inline constexpr std::string_view tray_window_not_made = "tepsi penceresi yapılamadı: ";
inline constexpr std::string_view tray_icon_not_added = "tepsi simgesi eklenemedi";
inline constexpr std::string_view icon_image_invalid = "simge görüntüsü geçersiz";
inline constexpr std::string_view icon_image_not_made = "simge görüntüsü yapılamadı";
inline constexpr std::string_view icon_not_made = "simge yapılamadı";
inline constexpr std::string_view notification_without_tray = "bildirim gösterilemedi: tepsi simgesi yok";
inline constexpr std::string_view notification_not_shown = "bildirim gösterilemedi";
inline constexpr std::string_view not_opened = "açılamadı: ";
inline constexpr std::string_view not_shown_in_folder = "klasörde gösterilemedi: ";
inline constexpr std::string_view not_shown_in_folder_no_file = "klasörde gösterilemedi: dosya yok: ";

}  // namespace pelikent::windows::user_texts
