#pragma once
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Executor.hpp"
#include "privileged-client/PrivilegedHelper.hpp"
#include "QuillfenRuntimes/RuntimesHelper.hpp"
#include "QuillfenRuntimes/RuntimesModel/Observed.hpp"
#include "QuillfenMigration/GlobalPackages.hpp"
#include "QuillfenMigration/Homebrew.hpp"
#include "QuillfenMigration/RuntimeMigration.hpp"

namespace quillfen::runtimesclient {

// A failed step as the model shows it: the description, and the installer's code.
struct Failure {
    std::string description;
    std::optional<std::string> code;
    bool needsAppleSignIn() const { return code == "apple-sign-in-required"; }
};

// The installer's message and code for an error it reported, else the error's own text.
Failure describeFailure(std::exception_ptr error);

// A value that is being listed, was listed, or failed to be.
template <class T>
struct Loadable {
    struct Loading {
        bool operator==(const Loading&) const = default;
    };
    struct Failed {
        std::string description;
        bool operator==(const Failed&) const = default;
    };
    std::variant<T, Failed, Loading> value;

    bool isLoaded() const { return value.index() == 0; }
    bool isLoading() const { return value.index() == 2; }
    const T* loaded() const { return std::get_if<0>(&value); }
    const Failed* failed() const { return std::get_if<1>(&value); }
    bool operator==(const Loadable&) const = default;

    // Runs an operation that ends by handing on either a value or an error, and gives
    // `done` the loaded value or the failure's description. Only the first ending counts,
    // and an operation that throws before it hands anything on has failed.
    using Succeed = std::function<void(T)>;
    using Fail = std::function<void(std::exception_ptr)>;
    static void run(const std::function<void(Succeed, Fail)>& operation, std::function<void(Loadable)> done) {
        struct Ending {
            std::function<void(Loadable)> done;
            bool ended = false;
            void operator()(Loadable result) {
                if (!std::exchange(ended, true) && done) {
                    done(std::move(result));
                }
            }
        };
        auto ending = std::make_shared<Ending>(Ending{std::move(done)});
        auto fail = [ending](std::exception_ptr error) { (*ending)(Loadable{Failed{describeFailure(error).description}}); };
        try {
            operation([ending](T value) { (*ending)(Loadable{std::move(value)}); }, fail);
        } catch (...) {
            fail(std::current_exception());
        }
    }
};

// Repeated requests for one operation while it runs fold into a single repeat: two runs
// never overlap, and any number of requests during one run cause exactly one more.
class CoalescedRun {
public:
    using Operation = std::function<void(std::function<void()> finished)>;
    // Runs on the main thread. A caller arriving during a run is told at once that it is
    // done (it does not wait for the repeat it asked for); the caller that started the
    // run hears once every repeat has ended.
    void run(const Operation& operation, std::function<void()> done = {});
    bool running() const { return running_; }

private:
    void pass(const Operation& operation, std::function<void()> done);
    bool running_ = false;
    bool again_ = false;
};

struct RuntimeAction {
    enum class Kind { install, uninstall, setDefault, finishSetup };
    Kind kind = Kind::install;
    std::string version;

    // The heading of the tool's failure note: "Couldn't remove Node.js 20.1.0".
    std::string failureMessage(RuntimeTool tool) const;
    bool operator==(const RuntimeAction&) const = default;
};

struct XcodePlatformID {
    std::string xcode;
    std::string name;
    auto operator<=>(const XcodePlatformID&) const = default;
};

struct BrewRuntime {
    struct Unknown {
        std::string description;
        bool operator==(const Unknown&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct Needed {
        bool operator==(const Needed&) const = default;
    };
    struct Removable {
        bool operator==(const Removable&) const = default;
    };
    using Need = std::variant<Unknown, Checking, Needed, Removable>;
    std::string formula;
    Need need;
    bool operator==(const BrewRuntime&) const = default;
};

using privileged::client::AdminHelperState;
using privileged::client::XcodeAdmin;

// The state behind the runtimes pane. It lives on the main thread (the executor given to
// it): every field is read and changed there, and every operation resumes there. The
// installer runs on worker threads of the model's own, whose results are posted back;
// so no field needs a lock. Asynchronous operations take a completion that runs on the
// main thread. Destroying the model waits for runs still under way (a child is never
// stopped half-way) and drops their results.
class RuntimesModel {
public:
    // Where the other version managers and Homebrew are looked for.
    struct Detection {
        std::filesystem::path applications = "/Applications";
        std::filesystem::path xcodeSelectLink = "/var/db/xcode_select_link";
        std::vector<std::filesystem::path> homebrewPrefixes = migration::Homebrew::standardPrefixes();
    };

    // `admin` is the privileged helper's client, absent when the helper is not installed.
    RuntimesModel(std::optional<RuntimesHelper> helper, platform::Executor& main, platform::UserPaths paths,
                  Detection detection, std::shared_ptr<XcodeAdmin> admin = nullptr);
    RuntimesModel(std::optional<RuntimesHelper> helper, platform::Executor& main, platform::UserPaths paths);
    ~RuntimesModel();
    RuntimesModel(const RuntimesModel&) = delete;
    RuntimesModel& operator=(const RuntimesModel&) = delete;

    static constexpr std::string_view missingPart = "Part of Quillfen is missing. Install Quillfen again.";
    static constexpr std::string_view signInNeeded =
        "Downloading Xcode needs your Apple Developer account. Once you sign in, the install starts again.";

    const std::optional<RuntimesHelper>& helper() const { return helper_; }
    // What the model was made with, for work that runs beside it (a replacement's jobs).
    platform::Executor& executor() const { return main_; }
    const platform::UserPaths& paths() const { return paths_; }
    const Detection& detection() const { return detection_; }
    const XcodeAdmin* admin() const { return admin_.get(); }

    // Observed fields; written only by the model's operations.
    Observed<std::map<RuntimeTool, std::vector<InstalledRuntime>>> installed;
    Observed<std::map<RuntimeTool, CurrentPin>> homePins;
    Observed<bool> loaded;
    Observed<std::optional<std::string>> loadError;
    Observed<std::map<RuntimeTool, InstallProgress>> installs;
    Observed<std::map<RuntimeTool, Loadable<std::vector<RemoteRelease>>>> remote;
    Observed<std::set<std::string>> working;
    Observed<std::map<RuntimeTool, std::string>> errors;
    Observed<std::map<RuntimeTool, RuntimeAction>> failedActions;
    Observed<std::optional<bool>> appleSignedIn;
    Observed<bool> signingIn;
    Observed<std::optional<std::string>> appleSessionError;
    Observed<std::set<std::string>> xcodeSetupPending;
    Observed<std::map<std::string, Loadable<XcodePlatforms>>> platforms;
    Observed<std::map<XcodePlatformID, InstallProgress>> platformInstalls;
    Observed<std::set<std::string>> platformRemovals;
    Observed<std::map<XcodePlatformID, std::string>> platformInstallErrors;
    Observed<std::map<std::string, std::string>> platformRemovalErrors;
    Observed<AdminHelperState> adminHelper;
    Observed<std::optional<std::string>> adminHelperError;
    // Registering or unregistering the helper is under way (registering waits for the
    // administrator's password).
    Observed<bool> adminHelperWorking;
    Observed<std::vector<migration::LegacyInstall>> managers;
    Observed<std::vector<BrewRuntime>> brewRuntimes;
    Observed<std::set<std::string>> brewWorking;
    Observed<std::map<std::string, std::string>> brewErrors;

    // Not observed.
    const std::optional<std::string>& installAfterSignIn() const { return installAfterSignIn_; }
    const CoalescedRun& refreshes() const { return refreshes_; }
    const CoalescedRun& detections() const { return detections_; }

    using Done = std::function<void()>;

    // Loading.
    void refresh(Done done = {});
    void loadReleases(RuntimeTool tool, bool refresh, Done done = {});
    bool nothingInstalled() const;
    bool isWorking(RuntimeTool tool, const std::string& version) const;

    // Version actions.
    void beginInstall(RuntimeTool tool, const std::string& version);
    using InstallDone = std::function<void(std::optional<std::string> installed, std::optional<Failure> failure)>;
    void install(RuntimeTool tool, const std::string& version, const std::optional<std::filesystem::path>& from,
                 InstallDone done);
    void makeDefault(RuntimeTool tool, const std::string& version, std::function<void(std::optional<Failure>)> done);
    void reinstallGlobals(const migration::VersionGlobals& globals, const std::string& version,
                          std::function<void(std::vector<migration::GlobalMove>)> done);
    void uninstall(RuntimeTool tool, const std::string& version, Done done = {});
    void setDefault(RuntimeTool tool, const std::string& version, Done done = {});
    void retry(RuntimeTool tool, Done done = {});

    // Xcode and the Apple developer session.
    void makeXcodeDefault(const std::string& version, Done done = {});
    void finishXcodeSetup(const std::string& version, Done done = {});
    std::optional<std::filesystem::path> xcodeApp(const std::string& version) const;
    void checkAppleSession(Done done = {});
    void saveAppleSession(const std::string& cookieHeader, Done done = {});
    void cancelSignIn();
    void signOut(Done done = {});
    // The privileged helper: without a client the state is unavailable and the controls
    // change nothing.
    void updateAdminHelperState();
    void turnOnAdminHelper(Done done = {});
    void turnOffAdminHelper(Done done = {});
    void openLoginItems();

    // Simulator platforms.
    void loadPlatforms(const std::string& xcode, Done done = {});
    void installPlatform(const std::string& name, const std::string& xcode);
    void removePlatform(const std::string& runtimeID, const std::string& xcode, Done done = {});

    // Other version managers and Homebrew runtimes.
    void detectManagers(Done done = {});
    void removeBrewRuntime(const std::string& formula, Done done = {});

private:
    template <class R>
    using Outcome = std::variant<R, Failure>;
    using Step = std::function<void(const RuntimesHelper&)>;

    static Failure describe(std::exception_ptr error);
    // Runs work on a worker thread; its outcome comes back on the main thread, unless the
    // model has gone by then.
    template <class R>
    void offMain(std::function<R()> work, std::function<void(Outcome<R>)> then);
    // The same for a listing the model keeps as a Loadable.
    template <class R>
    void loadOffMain(std::function<R()> work, std::function<void(Loadable<R>)> then);
    void toMain(std::function<void()> task);
    void startWorker(std::function<void()> work);

    void load(Done done);
    void runInstall(RuntimeTool tool, const std::string& version, const std::optional<std::filesystem::path>& from,
                    InstallDone done);
    void applyInstallEvent(RuntimeTool tool, const InstallEvent& event, std::shared_ptr<std::optional<std::string>> result);
    void runAction(RuntimeTool tool, const std::string& version, RuntimeAction action, Step step, Done done);
    // The resolved app of the Xcode when its root step goes to the privileged helper.
    std::optional<std::string> helperRoad(const std::string& version);
    void runDetection(Done done);

    std::optional<RuntimesHelper> helper_;
    platform::Executor& main_;
    platform::UserPaths paths_;
    Detection detection_;
    // Shared with the worker a helper step runs on.
    std::shared_ptr<XcodeAdmin> admin_;
    std::optional<std::string> installAfterSignIn_;
    CoalescedRun refreshes_;
    CoalescedRun detections_;

    // Results posted to the main thread hold this weakly: once the model is gone they
    // are dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex workersMutex_;
    std::vector<Worker> workers_;
};

} // namespace quillfen::runtimesclient
