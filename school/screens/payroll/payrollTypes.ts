// What the payroll commands answer and what the form holds while it is edited.

export type PayrollTeacher = {
  id: number;
  last_name: string;
  first_name: string | null;
  base_salary: number | null;
  dependents: number | null;
};

// A saved pay as the register lists it.
export type PayrollRow = {
  id: number;
  teacher_id: number;
  pay_month: string;
  month_label: string;
  teacher: string;
  gross_salary: number;
  cnaps_employee: number;
  ostie_employee: number;
  irsa: number;
  other_deductions_total: number;
  net_salary: number;
};

// What C++ computes for the form as it stands.
export type PayrollComputation = {
  gross: number;
  taxable: number;
  cnapsEmployee: number;
  cnapsEmployer: number;
  ostieEmployee: number;
  ostieEmployer: number;
  irsa: number;
  otherEarnings: number;
  otherDeductions: number;
  netBeforeOtherDeductions: number;
  net: number;
  employerCost: number;
};

// One extra line while it is edited; the key only tells React the lines apart and is never sent.
export type LineDraft = { key: string; label: string; amount: string };

export type PayrollDraft = {
  teacher_id: string;
  pay_month: string;
  base_salary: string;
  bonuses: string;
  allowances: string;
  otherEarnings: LineDraft[];
  otherDeductions: LineDraft[];
  useCnaps: boolean;
  useOstie: boolean;
  useIrsa: boolean;
};

export function newPayrollDraft(month: string): PayrollDraft {
  return {
    teacher_id: "",
    pay_month: month,
    base_salary: "0",
    bonuses: "0",
    allowances: "0",
    otherEarnings: [],
    otherDeductions: [],
    useCnaps: true,
    useOstie: true,
    useIrsa: true,
  };
}

export function newLine(): LineDraft {
  return { key: Date.now() + "-" + Math.random(), label: "", amount: "" };
}

// The form as the payroll commands read it: amounts and lines as typed (C++ cleans and converts them).
export function draftArgs(draft: PayrollDraft) {
  const lines = (list: LineDraft[]) => list.map(({ label, amount }) => ({ label, amount }));
  return {
    teacherId: draft.teacher_id === "" ? null : Number(draft.teacher_id),
    baseSalary: draft.base_salary,
    bonuses: draft.bonuses,
    allowances: draft.allowances,
    otherEarnings: lines(draft.otherEarnings),
    otherDeductions: lines(draft.otherDeductions),
    useCnaps: draft.useCnaps,
    useOstie: draft.useOstie,
    useIrsa: draft.useIrsa,
  };
}

export function teacherName(teacher: PayrollTeacher): string {
  return teacher.last_name + " " + (teacher.first_name ?? "");
}

// The register's rows that match the search, by month in the order the months first appear.
export function monthGroups(rows: PayrollRow[], search: string): { month: string; label: string; rows: PayrollRow[] }[] {
  const wanted = search.trim().toLowerCase();
  const groups: { month: string; label: string; rows: PayrollRow[] }[] = [];
  for (const row of rows) {
    if (![row.teacher, row.pay_month, row.month_label].join(" ").toLowerCase().includes(wanted)) continue;
    let group = groups.find((g) => g.month === row.pay_month);
    if (!group) {
      group = { month: row.pay_month, label: row.month_label, rows: [] };
      groups.push(group);
    }
    group.rows.push(row);
  }
  return groups;
}
