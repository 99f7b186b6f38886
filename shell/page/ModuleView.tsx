import { ClassesHub, FinanceHub, GradesHub } from "./hubs";
import { moduleScreens, type ScreenComponent } from "./moduleScreens";
import type { ScreenProps } from "./screenProps";

const hubs: Record<string, ScreenComponent> = {
  classes_subjects: ClassesHub,
  grades_reports: GradesHub,
  finance: FinanceHub,
};

// The current module's screen or hub; a new module starts afresh (its key changes).
export function ModuleView({ moduleId, props }: { moduleId: string; props: ScreenProps }) {
  const Screen = hubs[moduleId] ?? moduleScreens[moduleId] ?? moduleScreens.dashboard;
  return <Screen key={moduleId} {...props} />;
}
