// What the screens' page tests share: a stand-in for the desktop host, which the real bridge client
// reaches through window.webkit (each test says what its commands answer), and ScreenProps.
import { vi } from "vitest";
import type { AcademicYear, ScreenProps, SessionUser } from "../../../shell/page/screenProps";

type Answer = ((args: Record<string, unknown>) => unknown) | object | string | number | boolean | null;

export type FakeHost = {
  calls: { name: string; args: Record<string, unknown> }[];
  on: (name: string, answer: Answer) => void;
  fail: (name: string, message: string) => void;
  callsOf: (name: string) => Record<string, unknown>[];
  uninstall: () => void;
};

type HostWindow = Window & { webkit?: unknown };

export function installFakeHost(): FakeHost {
  const answers = new Map<string, Answer>();
  const failures = new Map<string, string>();
  const calls: FakeHost["calls"] = [];
  const postMessage = async (message: string) => {
    const { name, args } = JSON.parse(message) as { name: string; args: Record<string, unknown> };
    calls.push({ name, args });
    const failure = failures.get(name);
    if (failure !== undefined) throw new Error(failure);
    if (!answers.has(name)) throw new Error("Command " + name + " not found");
    const answer = answers.get(name);
    const value = typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
    return JSON.stringify(value ?? null);
  };
  (window as HostWindow).webkit = { messageHandlers: { tavelune: { postMessage } } };
  return {
    calls,
    on: (name, answer) => {
      failures.delete(name);
      answers.set(name, answer);
    },
    fail: (name, message) => failures.set(name, message),
    callsOf: (name) => calls.filter((call) => call.name === name).map((call) => call.args),
    uninstall: () => delete (window as HostWindow).webkit,
  };
}

export function sessionUser(role: SessionUser["role"]): SessionUser {
  return {
    id: role === "directeur" ? 1 : 2,
    full_name: role === "directeur" ? "Rakoto Jean" : "Rasoa Marie",
    last_name: null,
    first_name: null,
    birth_date: null,
    birth_place: null,
    address: null,
    phone: null,
    email: null,
    username: role,
    secret_question: null,
    role,
    active: 1,
    must_change_password: 0,
    profile_completed: 1,
    has_secret_answer: true,
  };
}

export function academicYear(id: number, label: string, changes: Partial<AcademicYear> = {}): AcademicYear {
  return {
    id,
    label,
    start_date: "2025-09-01",
    end_date: "2026-07-15",
    status: "open",
    is_active: 0,
    closed_at: null,
    ...changes,
  };
}

// The props of a screen whose viewed year is `viewed` (the active year unless said otherwise); its
// callbacks are mocks the test can read.
export function screenProps(changes: Partial<ScreenProps> = {}) {
  const viewed = "viewedYear" in changes ? changes.viewedYear ?? null : changes.actualActiveYear ?? null;
  const callbacks = {
    onViewYear: vi.fn<ScreenProps["onViewYear"]>(),
    onReturnToActiveYear: vi.fn<ScreenProps["onReturnToActiveYear"]>(),
    refresh: vi.fn<ScreenProps["refresh"]>(async () => {}),
    notify: vi.fn<ScreenProps["notify"]>(),
  };
  return {
    user: sessionUser("directeur"),
    actualActiveYear: null,
    refreshKey: 0,
    ...changes,
    ...callbacks,
    viewedYear: viewed,
    activeYear: viewed,
  } satisfies ScreenProps;
}
