// The settings form as the screen holds it, and what it is made from.

export type SchoolSettingsRow = {
  id: number;
  name: string | null;
  short_name: string | null;
  address: string | null;
  phone: string | null;
  email: string | null;
  nif: string | null;
  stat: string | null;
  authorization_number: string | null;
  authorization_date: string | null;
  director_name: string | null;
  slogan: string | null;
  currency: string | null;
  school_discipline?: string | null;
  logo_data: string | null;
  background_color: string | null;
  updated_at?: string;
};

export type DisciplineSection = { id: number; title: string; content: string; sort_order: number; created_at?: string };

export const formKeys = [
  "name",
  "short_name",
  "address",
  "phone",
  "email",
  "nif",
  "stat",
  "authorization_number",
  "authorization_date",
  "director_name",
  "logo_data",
  "background_color",
  "currency",
  "slogan",
] as const;

export type SettingsKey = (typeof formKeys)[number];
export type SettingsForm = Record<SettingsKey, string>;

export const defaultBackground = "#eef7f5";
export const hexColour = /^#[0-9a-fA-F]{6}$/;

export const disciplinePresets = ["Tenue vestimentaire", "Retards", "Absences", "Comportement", "Matériel scolaire", "Autre"];
export const backgroundPresets = ["#eef7f5", "#e0f2fe", "#f6f3e9", "#f2eefb", "#f8eeee"];

export function formOf(row: SchoolSettingsRow): SettingsForm {
  const form = {} as SettingsForm;
  for (const key of formKeys) form[key] = row[key] == null ? "" : String(row[key]);
  return form;
}

// a when it holds a value, else b when it does, else null.
export function firstNonNull<T>(a: T | null | undefined, b: T | null | undefined): T | null {
  if (a !== null && a !== undefined) return a;
  if (b !== null && b !== undefined) return b;
  return null;
}

export function setAppBackground(colour: string) {
  document.documentElement.style.setProperty("--app-bg", colour);
}
