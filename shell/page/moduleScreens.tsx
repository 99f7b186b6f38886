import type { ComponentType } from "react";
import { EmptyState } from "../kit";
import type { ScreenProps } from "./screenProps";
import { AcademicYearsScreen } from "../../school/screens/years/AcademicYearsScreen";
import { ClassesScreen } from "../../school/screens/classes/ClassesScreen";
import { SubjectsScreen } from "../../school/screens/subjects/SubjectsScreen";
import { TeachersScreen } from "../../school/screens/teachers/TeachersScreen";
import { StudentsScreen } from "../../school/screens/students/StudentsScreen";
import { ActivitiesScreen } from "../../school/screens/activities/ActivitiesScreen";
import { EventsScreen } from "../../school/screens/events/EventsScreen";
import { DashboardScreen } from "../../school/screens/dashboard/DashboardScreen";
import { GradeEntryScreen } from "../../school/screens/grades/GradeEntryScreen";
import { ReportCardsScreen } from "../../school/screens/reports/ReportCardsScreen";
import { SchoolSettingsScreen } from "../../school/screens/settings/SchoolSettingsScreen";
import { PaymentsScreen } from "../../school/screens/payments/PaymentsScreen";
import { TimetableScreen } from "../../school/screens/timetable/TimetableScreen";
import { PayrollRatesScreen } from "../../school/screens/rates/PayrollRatesScreen";
import { ExpensesScreen } from "../../school/screens/expenses/ExpensesScreen";
import { AccountingScreen } from "../../school/screens/accounting/AccountingScreen";
import { PayrollScreen } from "../../school/screens/payroll/PayrollScreen";
import { CertificatesScreen } from "../../school/screens/certificates/CertificatesScreen";
import { AttendanceScreen } from "../../school/screens/attendance/AttendanceScreen";
import { PhotoGalleryScreen } from "../../school/screens/photos/PhotoGalleryScreen";

export type ScreenComponent = ComponentType<ScreenProps>;

// Stands in for a screen that is not built yet.
function comingSoon(label: string): ScreenComponent {
  function ComingSoon() {
    return <EmptyState title={label} text="Cet écran sera bientôt disponible." />;
  }
  ComingSoon.displayName = `ComingSoon(${label})`;
  return ComingSoon;
}

// The screen of each module that is not a hub. One line per screen: replace its placeholder by the
// screen's component when the screen exists.
export const moduleScreens: Record<string, ScreenComponent> = {
  dashboard: DashboardScreen,
  school: SchoolSettingsScreen,
  years: AcademicYearsScreen,
  events: EventsScreen,
  activities: ActivitiesScreen,
  timetable: TimetableScreen,
  students: StudentsScreen,
  attendance: AttendanceScreen,
  certificates: CertificatesScreen,
  photos: PhotoGalleryScreen,
  rates: PayrollRatesScreen,
};

// The screen of each hub tab, same rule. The report cards tab opens with section "bulletins":
// reports: (props) => <ReportCardsScreen {...props} section="bulletins" />,
export const hubTabScreens: Record<string, ScreenComponent> = {
  classes: ClassesScreen,
  teachers: TeachersScreen,
  subjects: SubjectsScreen,
  grades: GradeEntryScreen,
  reports: (props) => <ReportCardsScreen {...props} section="bulletins" />,
  payments: PaymentsScreen,
  payroll: PayrollScreen,
  expenses: ExpensesScreen,
  accounting: AccountingScreen,
};
