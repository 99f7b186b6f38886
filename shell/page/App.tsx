import { Suspense, lazy, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { Toast, errorText, invokeHost, type ToastMessage } from "../kit";
import { logoutUser } from "./accounts";
import { LoginScreen } from "./LoginScreen";
import { moduleCatalog, visibleTo } from "./moduleCatalog";
import { ProfileModal } from "./ProfileModal";
import { exposeRootHooks } from "./rootHooks";
import type { AcademicYear, NotifyType, RefreshOptions, ScreenProps, SessionUser } from "./screenProps";
import { Sidebar } from "./Sidebar";
import { requestStart, settledStart, type StartAnswer } from "./startRequest";
import { FatalScreen, LoadingScreen } from "./StartupScreens";
import { Topbar } from "./Topbar";
import { useScrolledMark } from "./useScrolledMark";

type RefreshAnswer = StartAnswer & { viewedYear: AcademicYear | null };

// The screens' code is not needed for the sign-in screen: it comes in a chunk of its own, fetched
// once the sign-in screen is drawn, so that it is there by the time someone signs in.
const loadModuleView = () => import("./ModuleView");
const ModuleView = lazy(() => loadModuleView().then((module) => ({ default: module.ModuleView })));

function afterNextFrame(work: () => void): () => void {
  if (typeof requestAnimationFrame !== "function") {
    const timer = setTimeout(work, 0);
    return () => clearTimeout(timer);
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => (timer = setTimeout(work, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

// The page's code has taken over what is on screen (for the tests and the start-up benchmark).
export const pageLiveMark = "tavelune:page-live";

function markPageLive() {
  if ((performance.getEntriesByName?.(pageLiveMark).length ?? 0) === 0) performance.mark?.(pageLiveMark);
}

export const defaultBackground = "#eef7f5";
export const toastLifetimeMs = 4000;

export function applyBackground(colour: string | null | undefined) {
  document.documentElement.style.setProperty("--app-bg", colour || defaultBackground);
}

// The page's root carries `paints-on-processor` where the window is painted on the processor: the
// looks that would have the whole window composed again at every frame are left out there.
export const processorPaintingClass = "paints-on-processor";

// What the start's answer changes on the page's root.
function applyStartLooks(answer: StartAnswer) {
  applyBackground(answer.backgroundColor);
  document.documentElement.classList.toggle(processorPaintingClass, answer.paintsOnProcessor === true);
}

// `start` is the start request when the page's entry has already sent it; without it, App sends
// its own when it is mounted. `predrawn`: the page came with the sign-in screen already drawn into
// it at build time (`predrawnApp`), and App takes it over: its first render must be that same markup,
// so it is the sign-in screen whether the start's answer is back or not, and the answer's notice
// waits for the commit.
export function App({ start, predrawn = false }: { start?: Promise<StartAnswer>; predrawn?: boolean }) {
  // An answer already back when App is first drawn gives its screen at once, without the loading
  // screen before it.
  const [early] = useState(() => (start ? settledStart(start) : undefined));
  const [ready, setReady] = useState(early !== undefined);
  const [fatalError, setFatalError] = useState("");
  const [user, setUser] = useState<SessionUser | null>(null);
  const [currentModule, setCurrentModule] = useState("dashboard");
  const [actualActiveYear, setActualActiveYear] = useState<AcademicYear | null>(early?.activeYear ?? null);
  const [viewedYear, setViewedYearState] = useState<AcademicYear | null>(early?.activeYear ?? null);
  const [refreshKey, setRefreshKey] = useState(0);
  const [sidebarOpen, setSidebarOpen] = useState(true);
  const workspace = useScrolledMark<HTMLElement>();
  const [toast, setToast] = useState<ToastMessage | null>(
    early?.notice && !predrawn ? { message: early.notice, type: "error" } : null,
  );
  const [profileRequested, setProfileRequested] = useState(false);

  // refresh reads the year viewed at the moment it is called, not when it was created.
  const viewedRef = useRef<AcademicYear | null>(early?.activeYear ?? null);
  const setViewedYear = useCallback((year: AcademicYear | null) => {
    viewedRef.current = year;
    setViewedYearState(year);
  }, []);

  // Listened to from the commit itself, and applied at once: an answer already back replaces the
  // loading screen before the browser draws it, so that the first frame is the screen that follows.
  useLayoutEffect(() => {
    markPageLive();
    if (early) {
      applyStartLooks(early);
      if (early.notice && predrawn) setToast({ message: early.notice, type: "error" });
      return;
    }
    let cancelled = false;
    (start ?? requestStart())
      .then((answer) => {
        if (cancelled) return;
        flushSync(() => {
          setActualActiveYear(answer.activeYear ?? null);
          setViewedYear(answer.activeYear ?? null);
          applyStartLooks(answer);
          if (answer.notice) setToast({ message: answer.notice, type: "error" });
          setReady(true);
        });
      })
      .catch((error: unknown) => {
        if (!cancelled) flushSync(() => setFatalError(errorText(error, String(error))));
      });
    return () => {
      cancelled = true;
    };
  }, [start, early, predrawn, setViewedYear]);

  useEffect(() => (ready ? afterNextFrame(() => void loadModuleView().catch(() => {})) : undefined), [ready]);

  // One toast at a time; each new one shows for the full lifetime and cancels the previous timer.
  const toastTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const notify = useCallback((message: string, type: NotifyType = "success") => {
    clearTimeout(toastTimer.current);
    setToast({ message, type });
    toastTimer.current = setTimeout(() => setToast(null), toastLifetimeMs);
  }, []);
  const closeToast = useCallback(() => {
    clearTimeout(toastTimer.current);
    setToast(null);
  }, []);
  useEffect(() => () => clearTimeout(toastTimer.current), []);
  useEffect(() => exposeRootHooks({ notify }), [notify]);

  const refresh = useCallback(
    async (message?: string, options?: RefreshOptions) => {
      // A viewYearId key of its own wins, even when empty; otherwise the year viewed now.
      const named = options != null && Object.prototype.hasOwnProperty.call(options, "viewYearId");
      const target = named ? options.viewYearId : viewedRef.current?.id;
      const answer = await invokeHost<RefreshAnswer>("app.refresh", { viewYearId: target ?? null });
      setActualActiveYear(answer.activeYear ?? null);
      setViewedYear(answer.viewedYear ?? null);
      applyBackground(answer.backgroundColor);
      setRefreshKey((key) => key + 1);
      if (message) notify(message, "success");
    },
    [notify, setViewedYear],
  );

  // The previous user's last toast does not wait for the next one to sign in.
  const logout = useCallback(() => {
    closeToast();
    setProfileRequested(false);
    setCurrentModule("dashboard");
    setViewedYear(actualActiveYear);
    setUser(null);
    logoutUser().catch(() => {});
  }, [actualActiveYear, setViewedYear, closeToast]);

  const screenProps = useMemo<ScreenProps | null>(
    () =>
      user && {
        user,
        activeYear: viewedYear,
        actualActiveYear,
        viewedYear,
        onViewYear: setViewedYear,
        onReturnToActiveYear: () => setViewedYear(actualActiveYear),
        refreshKey,
        refresh,
        notify,
      },
    [user, viewedYear, actualActiveYear, refreshKey, refresh, notify, setViewedYear],
  );

  if (fatalError) return <FatalScreen error={fatalError} />;
  // A pre-drawn sign-in screen stays while the start is under way, in place of the loading screen.
  if (!ready && !predrawn) return <LoadingScreen />;
  if (!user || !screenProps) {
    return (
      <>
        <LoginScreen
          predrawn={predrawn}
          startUnderWay={ready ? undefined : start}
          onLogin={(signedIn) => {
            setUser(signedIn);
            setCurrentModule("dashboard");
          }}
        />
        <Toast toast={toast} onClose={closeToast} />
      </>
    );
  }

  const modules = visibleTo(moduleCatalog, user.role);
  const shown = modules.some((entry) => entry.id === currentModule) ? currentModule : "dashboard";
  const profileForced = !user.profile_completed || Boolean(user.must_change_password);

  return (
    <>
      <div className={sidebarOpen ? "app-shell" : "app-shell sidebar-collapsed"}>
        <Sidebar
          modules={modules}
          current={shown}
          user={user}
          onSelect={setCurrentModule}
          onProfile={() => setProfileRequested(true)}
          onLogout={logout}
        />
        <main className="workspace" ref={workspace}>
          <Topbar
            user={user}
            actualActiveYear={actualActiveYear}
            viewedYear={viewedYear}
            sidebarOpen={sidebarOpen}
            onToggleSidebar={() => setSidebarOpen((open) => !open)}
            onReturnToActiveYear={() => setViewedYear(actualActiveYear)}
            onLogout={logout}
          />
          {/* Until the profile is completed the host answers no module's commands: no screen is drawn. */}
          <div className="page-container">{profileForced ? null : (
              <Suspense fallback={null}>
                <ModuleView moduleId={shown} props={screenProps} />
              </Suspense>
            )}</div>
        </main>
      </div>
      <Toast toast={toast} onClose={closeToast} />
      {profileRequested || profileForced ? (
        <ProfileModal
          user={user}
          forced={profileForced}
          onClose={() => setProfileRequested(false)}
          onDone={(saved) => {
            setUser(saved);
            setProfileRequested(false);
            notify("Profil et compte mis à jour.");
          }}
        />
      ) : null}
    </>
  );
}
