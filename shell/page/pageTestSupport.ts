// A stand-in for the desktop host in page tests: the real bridge client reaches it through
// window.webkit, and each test says what its commands answer.
import type { AcademicYear, SessionUser } from "./screenProps";

type Answer = ((args: Record<string, unknown>) => unknown) | object | string | number | boolean | null;

export type FakeHost = {
  calls: { name: string; args: Record<string, unknown> }[];
  on: (name: string, answer: Answer) => void;
  fail: (name: string, message: string) => void;
  hold: (name: string) => () => void;
  holdAll: () => () => void;
  callsOf: (name: string) => Record<string, unknown>[];
  uninstall: () => void;
};

type HostWindow = Window & { webkit?: unknown };

export function installFakeHost(): FakeHost {
  const answers = new Map<string, Answer>();
  const failures = new Map<string, string>();
  const held = new Map<string, Promise<void>>();
  let allHeld: Promise<void> | undefined;
  const calls: FakeHost["calls"] = [];
  const postMessage = async (message: string) => {
    await allHeld;
    const { name, args } = JSON.parse(message) as { name: string; args: Record<string, unknown> };
    calls.push({ name, args });
    await held.get(name);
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
    // Holds the command's answers until the returned function is called.
    hold: (name) => {
      let release = () => {};
      held.set(name, new Promise<void>((ok) => (release = ok)));
      return () => {
        held.delete(name);
        release();
      };
    },
    // Holds every command's answers (and their calls) until the returned function is called.
    holdAll: () => {
      let release = () => {};
      allHeld = new Promise<void>((ok) => (release = ok));
      return () => {
        allHeld = undefined;
        release();
      };
    },
    callsOf: (name) => calls.filter((call) => call.name === name).map((call) => call.args),
    uninstall: () => delete (window as HostWindow).webkit,
  };
}

export function signedInUser(role: SessionUser["role"], changes: Partial<SessionUser> = {}): SessionUser {
  return {
    id: role === "directeur" ? 1 : 2,
    full_name: role === "directeur" ? "Rakoto Jean" : "Rasoa Marie",
    last_name: "",
    first_name: "",
    birth_date: "",
    birth_place: "",
    address: "",
    phone: "",
    email: "",
    username: role === "directeur" ? "rakoto" : "rasoa",
    secret_question: "Taiza ianao no teraka ?",
    role,
    active: 1,
    must_change_password: 0,
    profile_completed: 1,
    has_secret_answer: true,
    ...changes,
  };
}

export function year(id: number, label: string, changes: Partial<AcademicYear> = {}): AcademicYear {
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
