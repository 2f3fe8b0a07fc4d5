#include "NerimAppShell.h"

#include <cryptopp/sha.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "IOSBridge.h"
#include "NerimMainIOS.h"
#include "NerimMainQueue.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"

namespace {
// Set by the shell when its window opens, before the game thread starts; read by the sound engine.
std::atomic<bool> g_audioOutput{false};

// Whether the host has anything to play to: a sound server's socket or a sound card. Where it has
// neither (a container, a machine without sound) the engine plays to the null device at once
// instead of probing the system's back ends, whose library writes its failures to the log.
bool HostHasAudioOutput() {
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
  std::vector<std::string> sockets = {"/run/pulse/native", "/var/run/pulse/native"};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    sockets.push_back(std::string(runtime) + "/pulse/native");
  for (const std::string& socket : sockets)
    if (access(socket.c_str(), F_OK) == 0) return true;
  // The kernel's list of sound cards reads "--- no soundcards ---" when it has none.
  std::ifstream cards("/proc/asound/cards");
  std::string first;
  if (std::getline(cards, first) && !first.empty() && first.find("no soundcards") == std::string::npos)
    return true;
  return access("/dev/dsp", F_OK) == 0;
}
}  // namespace

extern "C" int IOSBridge_HasAudioOutput(void) {
  return g_audioOutput.load() ? 1 : 0;
}

namespace {

constexpr const char* kTag = "NerimIOS";
// Fixed for good: a new salt gives every device a new identifier.
constexpr char kDeviceSalt[] = "nerim-device:";
static_assert(sizeof kDeviceSalt - 1 == 13);
constexpr const char* kKeychainService = "net.korrindal.nerim";
constexpr const char* kKeychainAccount = "seed";

void Log(const std::string& text) { NerimIOS_LogWrite(4, kTag, text.c_str()); }

// Creates the directory and its parents; failures are ignored.
void MakeDirs(const std::string& dir) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at == dir.size() || dir[at] == '/') mkdir(dir.substr(0, at).c_str(), 0755);
  }
}

// Writes the file whole or not at all: a failure leaves the earlier contents.
void WriteAtomically(const std::string& path, const std::string& text) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return;
  fchmod(fd, 0644);
  bool ok = true;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

std::string PermissionWord(NerimShellSettings::Microphone permission) {
  switch (permission) {
    case NerimShellSettings::Microphone::Granted:
      return "permitido";
    case NerimShellSettings::Microphone::Denied:
      return "recusado";
    default:
      return "nao perguntado";
  }
}

std::string RandomUuid() {
  std::random_device random;
  unsigned char bytes[16];
  for (auto& b : bytes) b = static_cast<unsigned char>(random() & 0xFF);
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace

// ---- Device identifier -------------------------------------------------------------------------

std::string NerimDeviceId(const std::string& seed) {
  const std::string input = std::string(kDeviceSalt) + seed;
  CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
  CryptoPP::SHA256().CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(input.data()), input.size());
  std::string id = "MB";
  char pair[4];
  for (int i = 0; i < 5; ++i) {
    std::snprintf(pair, sizeof pair, "-%02X", digest[i]);
    id += pair;
  }
  return id;
}

std::string DeviceSeed() {
  static std::string cached;  // main thread only
  if (!cached.empty()) return cached;
  std::string stored;
  if (nerim::host::Keychain_Find(kKeychainService, kKeychainAccount, &stored) && !stored.empty() &&
      NerimValidUtf8(stored)) {
    cached = stored;
    return cached;
  }
  // This host has no per-vendor device identifier: a random UUID stands for it.
  cached = RandomUuid();
  nerim::host::Keychain_Add(kKeychainService, kKeychainAccount, cached);
  return cached;
}

void NerimActivateAudioSession() {
  // The host's audio output needs no session: the category and the activation always succeed.
}

namespace {

// How long the game may take to end in order after its window was lost.
constexpr double kLostWindowGraceSeconds = 15;

// Main thread: the game ends as when its window is closed, and the process with it.
void EndForLostWindow() {
  if (!g_gameStarted) NerimShell_Exit(kNerimExitDisplayLost);
  NerimIOS_PostQuit();
  NerimMain_After(kLostWindowGraceSeconds, [] {
    Log("janela: o jogo nao terminou depois da perda da tela; o processo termina assim mesmo");
    NerimShell_Exit(kNerimExitDisplayLost);
  });
}

void OnDisplayTrouble(nerim::host::DisplayTrouble trouble, const char* text) {
  using nerim::host::DisplayTrouble;
  const std::string line = std::string("janela: ") + text;
  switch (trouble) {
    case DisplayTrouble::Error:
      NerimIOS_LogWrite(5, kTag, line.c_str());
      return;
    case DisplayTrouble::WindowLost:
      NerimIOS_DisplayLost();
      NerimIOS_LogWrite(6, kTag, (line + "; o jogo termina").c_str());
      NerimMain_Async(EndForLostWindow);
      return;
    case DisplayTrouble::ConnectionLost:
      // Inside Xlib, which lets nothing return: the game cannot end in order, so the process ends
      // here, without the destructors that would race the threads still running.
      NerimIOS_DisplayLost();
      NerimIOS_LogWrite(6, kTag, (line + "; o cliente termina agora").c_str());
      NerimIOS_FlushLog();
      _exit(NerimIOS_ExitStatus(kNerimExitDisplayLost));
  }
}

}  // namespace

[[noreturn]] void NerimShell_Exit(int code) {
  code = NerimIOS_ExitStatus(code);
  // The updater screen's thread has ended by now; joining it (and dropping the work still
  // waiting, which may hold the screen) leaves no thread behind.
  if (g_controller && NerimMain_IsMainThread()) g_controller->forgetUpdater();
  // No dialog outlives the game.
  nerim::host::Shell_EndAlerts();
  NerimMain_Close();
  std::fflush(nullptr);
  // The game thread and the log thread may still be inside their last steps: no destructors.
  _exit(code);
}

void NerimShell_Alert(const std::string& caption, const std::string& text) {
  if (!nerim::host::Shell_SdlWindow()) {
    Log("alerta: " + caption + ": " + text);
    return;
  }
  nerim::host::Shell_ShowAlert(caption, text, {"OK"}, 0, nullptr);
}

// ---- View controller -------------------------------------------------------------------------

// The updater view's hops to the main thread.
class NerimViewController::MainThread final : public NerimUpdaterViewHost {
 public:
  void post(std::function<void()> task) override { NerimMain_Async(std::move(task)); }
  void repeat(double seconds, std::function<bool()> tick) override {
    NerimMain_After(seconds, [this, seconds, tick] {
      if (tick()) repeat(seconds, tick);
    });
  }
};

NerimViewController::NerimViewController(const NerimShellSettings& settings)
    : _settings(settings), _main(std::make_unique<MainThread>()) {}

NerimViewController::~NerimViewController() {
  if (g_controller == this) g_controller = nullptr;
}

void NerimViewController::loadView() {
  int width = 0, height = 0;
  nerim::host::Shell_PixelSize(&width, &height);
  _rootW = width;
  _rootH = height;
  _gameView = std::make_unique<NerimView>(nerim::host::Shell_NativeWindow());
  _gameView->setBounds(width, height);
}

void NerimViewController::setRootBounds(int width, int height) {
  _rootW = width;
  _rootH = height;
  viewDidLayoutSubviews();
}

void NerimViewController::viewDidLayoutSubviews() {
  if (_gameView) {
    _gameView->setBounds(_rootW, _rootH);
    _gameView->layoutSubviews();
  }
  if (_updater && !_updater->isRemoved()) {
    _updater->setFrame(_rootW, _rootH);
    _updater->layoutSubviews();
  }
}

void NerimViewController::viewDidAppear() {
  if (g_gameStarted || _updater) return;
  NerimUpdaterOptions options;
  options.dataDir = _settings.dataDir;
  options.bundlePatchServer = _settings.patchServer;
  std::unique_ptr<nerim::host::UpdaterPainter> painter;
  // The view lies over the game view: it draws into an overlay of the window.
  if (nerim::host::Shell_SdlWindow()) {
    painter = nerim::host::UpdaterPainter_CreateForOverlay(
        nerim::host::UpdaterFontFile(_settings.dataDir, _settings.fontFile));
  }
  if (!painter) painter = nerim::host::UpdaterPainter_CreateTerminal(nullptr);
  // The completion may come after the controller is gone: it asks for the controller anew.
  _updater = std::make_shared<NerimUpdaterView>(_rootW, _rootH, std::move(options),
                                                [] {
                                                  if (g_controller) g_controller->launchGame();
                                                },
                                                *_main, std::move(painter), _settings.displayName);
  _updater->start();
}

void NerimViewController::launchGame() {
  if (g_gameStarted) return;
  const std::string& dir = _settings.dataDir;
  for (const char* sub : {"UserData/config", "UserData/VoiceChat", "shop"}) MakeDirs(dir + "/" + sub);
  WriteAtomically(dir + "/nerim-device-id", NerimDeviceId(DeviceSeed()));
  if (!_settings.uiHeight.empty()) WriteAtomically(dir + "/nerim-ui-height", _settings.uiHeight);
  g_gameStarted = true;
  g_windowAllowed = true;
  Log("audio: categoria=PlayAndRecord microfone=" + PermissionWord(_settings.microphone) +
      " entrada=" + (_settings.inputAvailable ? "1" : "0"));
  // The game view lays itself out (and posts its window) under the updater view, which shows
  // the loading screen over whatever the game draws until the game says it has loaded. On a
  // terminal the loading line stays on the terminal; the game's output goes to its log.
  if (_gameView) _gameView->setLayer(nerim::host::Shell_NativeWindow());
  if (_gameView) {
    _gameView->setBounds(_rootW, _rootH);
    _gameView->layoutSubviews();
  }
  NerimIOS_StartGame(dir.c_str());
  // In the game log, which is open now.
  if (nerim::host::Shell_SdlWindow() && !g_audioOutput.load())
    Log("som: nenhum servidor de som nem placa de som; o jogo segue sem som");
  if (_updater) _updater->showLoading();
  NerimMain_After(_settings.loadingFallbackSeconds, [] {
    if (!g_controller) return;
    if (g_controller->_updater && g_controller->_updater->isLoading())
      Log("carregamento: o jogo nao avisou que carregou; a tela sai assim mesmo");
    g_controller->hideLoading();
  });
}

void NerimViewController::hideLoading() {
  if (!_updater) return;
  // The game log tells when the game came into view.
  if (_updater->isLoading()) Log("carregamento: tela fechada");
  _leaving = std::move(_updater);
  _updater.reset();
  // A fade of 0.3 s after 0.4 s on the device; here the view simply goes when it would be clear.
  std::weak_ptr<NerimUpdaterView> leaving = _leaving;
  NerimMain_After(0.7, [leaving] {
    if (!g_controller) return;
    std::shared_ptr<NerimUpdaterView> view = leaving.lock();
    if (!view || view != g_controller->_leaving) return;
    view->removeFromSuperview();
    g_controller->_leaving.reset();
  });
}

bool NerimViewController::loadingShown() const {
  for (const auto* view : {_updater.get(), _leaving.get()})
    if (view && view->isLoading() && !view->isRemoved()) return true;
  return false;
}

void NerimViewController::forgetUpdater() {
  _updater.reset();
  _leaving.reset();
}

void NerimViewController::handleGameURL(const std::string& url) {
  const std::string host = NerimURLHost(url);
  if (host == "carregado") {
    hideLoading();
  } else if (host == "microfone") {
    requestMicrophone(true);
  } else if (host == "microfone-auto") {
    requestMicrophone(false);
  }
}

void NerimViewController::requestMicrophone(bool asked) {
  using Microphone = NerimShellSettings::Microphone;
  Log(std::string("microfone (") + (asked ? "Falar" : "auto") + "): " + PermissionWord(_settings.microphone));
  if (_settings.microphone == Microphone::Granted) return;
  if (_settings.microphone == Microphone::Undetermined && !_microphoneAsked) {
    _microphoneAsked = true;
    // No prompt on this host: the settings answer, and the answer arrives like the system's.
    const bool allowed = _settings.microphoneAnswer;
    NerimMain_Async([allowed] {
      if (!g_controller) return;
      g_controller->_settings.microphone = allowed ? Microphone::Granted : Microphone::Denied;
      Log(std::string("microfone: jogador ") + (allowed ? "permitiu" : "recusou"));
    });
    return;
  }
  if (!asked || _microphoneSettingsOpened) return;
  _microphoneSettingsOpened = true;
  nerim::host::Shell_ShowAlert(
      "Microfone", "Voz: permita o Microfone nos ajustes do app para falar.", {"Abrir Ajustes", "Agora não"},
      1, [](int chosen) {
        if (chosen != 0) return;
        NerimMain_Async([] { Log("microfone: este sistema nao tem ajustes do app"); });
      });
}

// ---- Application delegate --------------------------------------------------------------------

NerimAppDelegate::NerimAppDelegate(const NerimShellSettings& settings) : _settings(settings) {}

bool NerimAppDelegate::didFinishLaunching() {
  NerimActivateAudioSession();
  // No audio interruptions reach this host. The idle timer: SDL keeps the screen saver off
  // while its video runs.
  StartGamepads();
  _controller = std::make_unique<NerimViewController>(_settings);
  g_controller = _controller.get();
  _controller->loadView();
  // The view appears once the loop runs.
  NerimMain_Async([] {
    if (g_controller) g_controller->viewDidAppear();
  });
  return true;
}

void NerimAppDelegate::resignActive() {
  Log("app: perdeu o foco");
  NerimIOS_PostFocus(0);
}

void NerimAppDelegate::becomeActive() {
  Log("app: ativo");
  NerimActivateAudioSession();
  NerimIOS_PostFocus(1);
}

void NerimAppDelegate::enterBackground() {
  Log("app: minimizado");
  NerimIOS_PostPause(1);
  if (g_windowPosted) {
    NerimIOS_PostWindowLost(2000);
    g_windowPosted = false;
  }
}

void NerimAppDelegate::enterForeground() {
  NerimIOS_PostPause(0);
  if (_controller) _controller->viewDidLayoutSubviews();
}

void NerimAppDelegate::terminate() {
  NerimIOS_PostQuit();
  // Before the game runs nobody else will end the process.
  if (!g_gameStarted) {
    _controller.reset();  // ends the updater's run
    NerimShell_Exit(0);
  }
}

void NerimAppDelegate::touch(nerim::host::ShellTouchPhase phase, unsigned long long touch, float x, float y) {
  if (!_controller) return;
  NerimUpdaterView* updater = _controller->updater();
  // The updater screen lies over the game view until the game starts.
  if (updater && !updater->isRemoved() && !updater->isLoading()) {
    if (phase == nerim::host::ShellTouchPhase::Began) updater->touchDown(x, y);
    if (phase == nerim::host::ShellTouchPhase::Ended) updater->touchUp(x, y);
    return;
  }
  if (NerimView* view = _controller->gameView()) view->post({{touch, x, y}}, static_cast<int>(phase));
}

NerimView* NerimAppDelegate::inputView() {
  if (!_controller) return nullptr;
  // The updater screen lies over the game view until the game starts; it takes no keys.
  NerimUpdaterView* updater = _controller->updater();
  if (updater && !updater->isRemoved() && !updater->isLoading()) return nullptr;
  return _controller->gameView();
}

void NerimAppDelegate::key(int usage, bool down, bool repeat) {
  if (NerimView* view = inputView()) view->pressKey(usage, down, repeat);
}

void NerimAppDelegate::rightButton(bool down, float x, float y) {
  if (NerimView* view = inputView()) view->rightButton(down, x, y);
}

void NerimAppDelegate::wheel(float notches, float x, float y) {
  if (NerimView* view = inputView()) view->scrollWheel(notches, x, y);
}

void NerimAppDelegate::text(const std::string& utf8) {
  NerimView* view = _controller ? _controller->gameView() : nullptr;
  if (view && view->isFirstResponder()) view->insertText(utf8);
}

void NerimAppDelegate::backspace() {
  NerimView* view = _controller ? _controller->gameView() : nullptr;
  if (view && view->isFirstResponder()) view->deleteBackward();
}

void NerimAppDelegate::resized(int width, int height) {
  if (_controller) _controller->setRootBounds(width, height);
}

int NerimAppDelegate::idle() { return NerimMain_Drain(); }

// ---- Entry -------------------------------------------------------------------------------------

namespace {

bool ParseSize(const std::string& text, int* width, int* height) {
  int w = 0, h = 0;
  char x = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  *width = w;
  *height = h;
  return true;
}

bool IsDecimal(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool NerimShell_ParseArguments(int argc, char** argv, NerimShellSettings* settings, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = option + ": falta o valor";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (option == "--data") {
      if (!value(&settings->dataDir)) return false;
    } else if (option == "--headless") {
      settings->headless = true;
    } else if (option == "--size") {
      if (!value(&text)) return false;
      if (!ParseSize(text, &settings->width, &settings->height)) {
        *error = "--size: esperado LARGURAxALTURA, veio " + text;
        return false;
      }
    } else if (option == "--ui-height") {
      if (!value(&text)) return false;
      if (!IsDecimal(text)) {
        *error = "--ui-height: esperado um numero decimal, veio " + text;
        return false;
      }
      settings->uiHeight = text;
    } else if (option == "--patch-server") {
      if (!value(&settings->patchServer)) return false;
    } else if (option == "--name") {
      if (!value(&settings->displayName)) return false;
    } else if (option == "--font") {
      if (!value(&settings->fontFile)) return false;
    } else if (option == "--keychain") {
      if (!value(&settings->keychainDir)) return false;
    } else if (option == "--microphone") {
      if (!value(&text)) return false;
      if (text == "granted") {
        settings->microphone = NerimShellSettings::Microphone::Granted;
      } else if (text == "denied") {
        settings->microphone = NerimShellSettings::Microphone::Denied;
      } else if (text == "undetermined") {
        settings->microphone = NerimShellSettings::Microphone::Undetermined;
      } else {
        *error = "--microphone: granted, denied ou undetermined, veio " + text;
        return false;
      }
    } else if (option == "--microphone-answer") {
      if (!value(&text)) return false;
      if (text != "yes" && text != "no") {
        *error = "--microphone-answer: yes ou no, veio " + text;
        return false;
      }
      settings->microphoneAnswer = text == "yes";
    } else if (option == "--no-audio-input") {
      settings->inputAvailable = false;
    } else if (option == "--help" || option == "-h") {
      settings->help = true;
    } else {
      *error = "opcao desconhecida: " + option;
      return false;
    }
  }
  return true;
}

std::string NerimShell_Usage(const char* program, const std::string& programOptions) {
  std::string usage = std::string("uso: ") + (program && program[0] ? program : "nerim") + " ";
  if (!programOptions.empty()) usage += programOptions + " ";
  return usage +
         "[--data DIR] [--headless] [--size LxA] [--ui-height N]\n"
         "       [--patch-server URL] [--name NOME] [--font ARQUIVO] [--keychain DIR]\n"
         "       [--microphone granted|denied|undetermined] [--microphone-answer yes|no] [--no-audio-input]\n"
         "       [--help]\n";
}

int NerimShell_Main(int argc, char** argv) { return NerimShell_Main(argc, argv, ""); }

int NerimShell_Main(int argc, char** argv, const char* programOptions) {
  NerimShellSettings settings;
  std::string error;
  const char* program = argc > 0 ? argv[0] : nullptr;
  if (!NerimShell_ParseArguments(argc, argv, &settings, &error)) {
    std::fprintf(stderr, "%s\n%s", error.c_str(), NerimShell_Usage(program, programOptions).c_str());
    return 2;
  }
  if (settings.help) {
    std::fputs(NerimShell_Usage(program, programOptions).c_str(), stdout);
    return 0;
  }
  return NerimShell_Run(std::move(settings));
}

int NerimShell_Run(NerimShellSettings settings) {
  std::string error;
  MakeDirs(settings.dataDir);
  char resolved[PATH_MAX];
  if (!realpath(settings.dataDir.c_str(), resolved)) {
    std::fprintf(stderr, "diretorio de dados inacessivel: %s (%s)\n", settings.dataDir.c_str(), std::strerror(errno));
    return 1;
  }
  settings.dataDir = resolved;
  if (!settings.keychainDir.empty()) nerim::host::Keychain_SetDirectory(settings.keychainDir);
  // Without a place of the user's own the device seed could not be kept (and the identifier
  // would change every run): refuse before anything starts.
  if (nerim::host::Keychain_Directory().empty()) {
    std::fprintf(stderr,
                 "chaveiro: sem pasta para a semente do aparelho: defina HOME (ou XDG_DATA_HOME) ou use "
                 "--keychain DIR\n");
    return 1;
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) settings.headless = true;

  NerimMain_BecomeMainThread();
  NerimMain_SetWaker(nerim::host::Shell_Wake);
  nerim::host::Shell_SetDisplayTroubleHandler(OnDisplayTrouble);
  nerim::host::ShellOptions window;
  window.headless = settings.headless;
  window.width = settings.width;
  window.height = settings.height;
  window.title = settings.displayName.empty() ? "Korrindal" : settings.displayName;
  if (!nerim::host::Shell_Open(window, &error)) {
    NerimIOS_LogWrite(6, kTag, ("janela: " + error).c_str());
    std::fprintf(stderr, "janela: %s\n", error.c_str());
    return 1;
  }
  // Sound plays where a window opened; a headless run has no audio output to play to.
  g_audioOutput.store(nerim::host::Shell_SdlWindow() != nullptr && HostHasAudioOutput());
  static NerimAppDelegate* delegate = new NerimAppDelegate(settings);  // lives until the process ends
  delegate->didFinishLaunching();
  const int code = nerim::host::Shell_Run(*delegate);
  NerimShell_Exit(code);
}
