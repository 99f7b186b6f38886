// What the application root hands to every module screen and hub.

export type Role = "directeur" | "secretaire";

// The signed-in account as C++ answers it: never a password hash, a salt or an answer hash.
export type SessionUser = {
  id: number;
  full_name: string;
  last_name: string | null;
  first_name: string | null;
  birth_date: string | null;
  birth_place: string | null;
  address: string | null;
  phone: string | null;
  email: string | null;
  username: string;
  secret_question: string | null;
  role: Role;
  active: number;
  must_change_password: number;
  profile_completed: number;
  created_at?: string;
  has_secret_answer: boolean;
};

export type AcademicYear = {
  id: number;
  label: string;
  start_date: string;
  end_date: string;
  status: "open" | "closed";
  is_active: number;
  closed_at: string | null;
  created_at?: string;
};

export type RefreshOptions = { viewYearId?: number | string | null };

export type NotifyType = "success" | "error";

export type ScreenProps = {
  user: SessionUser;
  // The viewed year: the one every year-scoped screen reads and writes.
  activeYear: AcademicYear | null;
  actualActiveYear: AcademicYear | null;
  viewedYear: AcademicYear | null;
  onViewYear: (year: AcademicYear | null) => void;
  onReturnToActiveYear: () => void;
  refreshKey: number;
  refresh: (message?: string, options?: RefreshOptions) => Promise<void>;
  notify: (message: string, type?: NotifyType) => void;
};
