import {
  Activity,
  Award,
  Banknote,
  BookOpenCheck,
  Building2,
  CalendarClock,
  CalendarDays,
  CalendarRange,
  FileStack,
  GraduationCap,
  Images,
  LayoutDashboard,
  NotebookTabs,
  ReceiptText,
  School,
  Settings2,
  UserCheck,
  Users,
  WalletCards,
} from "lucide-react";
import type { IconType } from "../kit";
import type { Role } from "./screenProps";

export type ModuleEntry = { id: string; label: string; icon: IconType; directorOnly: boolean };

// The side bar's modules, in its order.
export const moduleCatalog: ModuleEntry[] = [
  { id: "dashboard", label: "Tableau de bord", icon: LayoutDashboard, directorOnly: false },
  { id: "school", label: "Paramètres de l’école", icon: Building2, directorOnly: false },
  { id: "years", label: "Années scolaires", icon: CalendarRange, directorOnly: false },
  { id: "events", label: "Événements de l’école", icon: CalendarDays, directorOnly: false },
  { id: "classes_subjects", label: "Classes & Prof & Matière", icon: School, directorOnly: false },
  { id: "activities", label: "Activités para-scolaires", icon: Activity, directorOnly: false },
  { id: "timetable", label: "Emploi du temps", icon: CalendarClock, directorOnly: false },
  { id: "students", label: "Élèves & inscriptions", icon: GraduationCap, directorOnly: false },
  { id: "attendance", label: "Présences et absences", icon: UserCheck, directorOnly: false },
  { id: "grades_reports", label: "Saisies des Notes & Création Bulletin", icon: BookOpenCheck, directorOnly: false },
  { id: "certificates", label: "Délivrance certificat", icon: Award, directorOnly: false },
  { id: "finance", label: "Paiements", icon: WalletCards, directorOnly: false },
  { id: "photos", label: "Galerie des photos", icon: Images, directorOnly: false },
  { id: "rates", label: "Taux sociaux & fiscaux", icon: Settings2, directorOnly: true },
];

export const moduleOrder = moduleCatalog.map((entry) => entry.id);

export type HubTab = { id: string; label: string; icon: IconType; directorOnly: boolean };

export const classesTabs: HubTab[] = [
  { id: "classes", label: "CLASSE", icon: School, directorOnly: false },
  { id: "teachers", label: "PROF", icon: Users, directorOnly: false },
  { id: "subjects", label: "MATIÈRES", icon: NotebookTabs, directorOnly: false },
];

export const gradesTabs: HubTab[] = [
  { id: "grades", label: "SAISIES DES NOTES", icon: BookOpenCheck, directorOnly: false },
  { id: "reports", label: "CRÉATION BULLETIN", icon: FileStack, directorOnly: false },
];

export const financeTabs: HubTab[] = [
  { id: "payments", label: "Paiements frais de scolarité", icon: WalletCards, directorOnly: false },
  { id: "payroll", label: "Paiement des personnels", icon: ReceiptText, directorOnly: true },
  { id: "expenses", label: "Dépenses diverses", icon: Banknote, directorOnly: true },
  { id: "accounting", label: "Comptabilité générale", icon: FileStack, directorOnly: true },
];

// What a role may open: the director everything, a secretary nothing marked for the director.
export function visibleTo<T extends { directorOnly: boolean }>(entries: T[], role: Role | string): T[] {
  return entries.filter((entry) => !entry.directorOnly || role === "directeur");
}
