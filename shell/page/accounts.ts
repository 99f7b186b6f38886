// The page's side of the account commands: C++ checks, hashes and keeps the session.
import { invokeHost } from "../kit";
import type { Role, SessionUser } from "./screenProps";

export const secretQuestions = [
  "Iza no anaran'ny sekoly nianaranao taloha ?",
  "Taiza ianao no teraka ?",
  "Inona no biby tianao indrindra ?",
  "Inona no laoka tianao indrindra ?",
  "Daty sy toerana nahaterahanao ?",
] as const;

export const accountTypes: { role: Role; label: string }[] = [
  { role: "directeur", label: "Directeur — accès complet" },
  { role: "secretaire", label: "Secrétaire — accès administratif" },
];

export type RegisterRequest = {
  username: string;
  password: string;
  role: Role | string;
  secretQuestion: string;
  secretAnswer: string;
  // Once a director account exists, a new director account names one and its password.
  directorUsername?: string;
  directorPassword?: string;
};

export type RecoveryAccount = { id: number; username: string; secret_question: string };

export type ProfileForm = {
  username: string;
  last_name: string;
  first_name: string;
  birth_date: string;
  birth_place: string;
  address: string;
  phone: string;
  email: string;
  secret_question: string;
  secret_answer: string;
  new_password: string;
  confirm_password: string;
};

export const loginUser = (username: string, password: string) =>
  invokeHost<SessionUser | null>("accounts.login", { username, password });

export const registerUser = (request: RegisterRequest) => invokeHost<null>("accounts.register", request);

export const directorExists = () => invokeHost<boolean>("accounts.directorExists");

export const findRecoveryAccount = (username: string) =>
  invokeHost<RecoveryAccount>("accounts.findRecovery", { username });

export const resetPasswordBySecret = (username: string, answer: string, newPassword: string) =>
  invokeHost<null>("accounts.resetPassword", { username, answer, newPassword });

// Always the signed-in account: C++ takes it from the session.
export const updateProfile = (form: ProfileForm) => invokeHost<SessionUser>("accounts.updateProfile", { form });

export const logoutUser = () => invokeHost<null>("accounts.logout");
