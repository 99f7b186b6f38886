// What the screens' page tests share: the page's stand-in for the desktop host, the signed-in user,
// years and ScreenProps.
import { vi } from "vitest";
import type { ScreenProps, SessionUser } from "../../../shell/page/screenProps";

export { installFakeHost, year as academicYear, type FakeHost } from "../../../shell/page/pageTestSupport";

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
