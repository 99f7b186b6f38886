import { ImagePlus, Palette, Pencil, Plus, School, Trash2 } from "lucide-react";
import { useEffect, useState, type ChangeEvent, type FormEvent } from "react";
import {
  Button,
  Card,
  EmptyState,
  Field,
  Loading,
  Page,
  TextInput,
  compressImage,
  errorText,
  invokeHost,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import { BackupCard } from "./BackupCard";
import { resetAllData } from "./maintenance";
import { preserveScroll, workspaceElement } from "./preserveScroll";
import { ResetDialog } from "./ResetDialog";
import { SectionDialog, type SectionDraft } from "./SectionDialog";
import {
  backgroundPresets,
  defaultBackground,
  disciplinePresets,
  firstNonNull,
  formOf,
  hexColour,
  setAppBackground,
  type DisciplineSection,
  type SchoolSettingsRow,
  type SettingsForm,
  type SettingsKey,
} from "./settingsForm";
import "./settings.css";

type SectionEdit = { editing: DisciplineSection | null; initial: SectionDraft };

export function SchoolSettingsScreen({ user, refresh, notify }: ScreenProps) {
  const settings = useQuery<SchoolSettingsRow>("settings.get");
  const sections = useQuery<DisciplineSection>("settings.sections");
  const [form, setForm] = useState<SettingsForm | null>(null);
  const [sectionEdit, setSectionEdit] = useState<SectionEdit | null>(null);
  const [resetOpen, setResetOpen] = useState(false);
  const isDirector = user.role === "directeur";

  // The row fills the form once: a later reload never replaces the user's unsaved edits.
  const row = settings.rows[0];
  useEffect(() => {
    if (row) setForm((current) => firstNonNull(current, formOf(row)));
  }, [row]);

  const header = {
    title: "Paramètres de l’école",
    subtitle: "Ces informations seront utilisées dans les documents et bulletins.",
  };
  if (settings.loading || !form) {
    return (
      <Page {...header}>
        <Loading />
      </Page>
    );
  }

  const edit = (key: SettingsKey) => (value: string) => setForm((current) => current && { ...current, [key]: value });
  const colour = form.background_color || defaultBackground;

  const pickColour = (value: string) => {
    edit("background_color")(value);
    setAppBackground(value);
  };
  const typeColour = (value: string) => {
    edit("background_color")(value);
    if (hexColour.test(value)) setAppBackground(value);
  };

  const chooseLogo = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    input.value = "";
    try {
      const logo = await compressImage(file);
      edit("logo_data")(logo);
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    try {
      await invokeHost("settings.save", { settings: form });
      await refresh("Informations de l’établissement enregistrées.");
    } catch (error) {
      notify(errorText(error, "Enregistrement des paramètres impossible."), "error");
    }
  };

  // A section change stores the form as shown first (in the same command), then reloads the
  // sections without losing the workspace's scroll position.
  const saveSettingsThen = (action: () => Promise<unknown>) =>
    preserveScroll(workspaceElement(), async () => {
      await action();
      await sections.reload();
    });

  const saveSection = async (draft: SectionDraft) => {
    const editing = sectionEdit?.editing ?? null;
    try {
      await saveSettingsThen(async () => {
        await invokeHost("settings.saveSection", {
          settings: form,
          id: editing ? editing.id : null,
          title: draft.title,
          content: draft.content,
        });
        setSectionEdit(null);
      });
      notify(editing ? "Section de discipline modifiée." : "Section de discipline créée.");
    } catch (error) {
      notify(errorText(error, "Enregistrement impossible."), "error");
    }
  };

  const deleteSection = async (section: DisciplineSection) => {
    if (!window.confirm("Supprimer la section « " + section.title + " » ?")) return;
    try {
      await saveSettingsThen(() => invokeHost("settings.deleteSection", { settings: form, id: section.id }));
      notify("Section de discipline supprimée.");
    } catch (error) {
      notify(errorText(error, "Suppression impossible."), "error");
    }
  };

  const reset = async () => {
    try {
      await resetAllData();
    } catch (error) {
      notify(errorText(error), "error");
      throw error;
    }
  };

  const text = (key: SettingsKey, label: string, options: { className?: string; placeholder?: string; type?: string } = {}) => (
    <Field label={label} className={options.className}>
      <TextInput
        name={key}
        type={options.type ?? "text"}
        placeholder={options.placeholder}
        value={form[key]}
        onChange={(event) => edit(key)(event.target.value)}
      />
    </Field>
  );

  return (
    <Page {...header}>
      <form className="settings-form" onSubmit={(event) => void save(event)}>
        <Card title="Identité de l’établissement">
          <div className="form-grid">
            {/* Not a kit Field: a label may not hold the chooser's own label and buttons. */}
            <div className="field span-2">
              <span>Logo de l’école</span>
              <div className="image-picker-row">
                <div className="photo-preview school-logo-preview">
                  {form.logo_data ? <img src={form.logo_data} alt="Logo de l’école" /> : <School aria-hidden="true" />}
                </div>
                <div className="image-picker-actions">
                  <label className="button secondary image-file-button">
                    <ImagePlus size={17} aria-hidden="true" /> Choisir le logo
                    <input
                      type="file"
                      name="logo"
                      accept="image/png,image/jpeg,image/webp"
                      onChange={(event) => void chooseLogo(event)}
                    />
                  </label>
                  {form.logo_data ? (
                    <Button type="button" variant="danger-ghost" onClick={() => edit("logo_data")("")}>
                      Retirer
                    </Button>
                  ) : null}
                </div>
              </div>
              <small>PNG, JPEG ou WebP (source 8 Mo maximum), automatiquement redimensionné et compressé autour de 10 Ko.</small>
            </div>
            <Field label="Nom officiel" required>
              <TextInput name="name" required value={form.name} onChange={(event) => edit("name")(event.target.value)} />
            </Field>
            {text("short_name", "Nom court")}
            {text("slogan", "Slogan de l’école", { className: "span-2", placeholder: "Excellence, discipline et réussite" })}
            {text("director_name", "Directeur / Directrice")}
            {text("phone", "Téléphone")}
            {text("email", "Adresse e-mail", { type: "email" })}
            {text("address", "Adresse", { className: "span-2" })}
            <Field label="Devise de l’école" hint="Code ou symbole utilisé sur les documents : MGA, Ar, EUR…">
              <TextInput
                name="currency"
                placeholder="MGA"
                value={form.currency || "MGA"}
                onChange={(event) => edit("currency")(event.target.value)}
              />
            </Field>
          </div>
        </Card>

        <Card
          title="Discipline et règlement de l’école"
          subtitle="Créez des sections distinctes. Le bouton « Autre » reste toujours disponible pour ajouter une nouvelle catégorie."
        >
          <div className="discipline-presets">
            {disciplinePresets.map((preset) => (
              <Button
                key={preset}
                type="button"
                variant={preset === "Autre" ? "primary" : "secondary"}
                icon={Plus}
                onClick={() => setSectionEdit({ editing: null, initial: { title: preset === "Autre" ? "" : preset, content: "" } })}
              >
                {preset}
              </Button>
            ))}
          </div>
          {sections.rows.length === 0 ? (
            <EmptyState title="Aucune section de discipline" text="Choisissez une catégorie ci-dessus ou cliquez sur Autre." />
          ) : (
            <div className="discipline-section-grid">
              {sections.rows.map((section) => (
                <article key={section.id} className="discipline-section" data-section-id={section.id}>
                  <header>
                    <strong>{section.title}</strong>
                    <div className="row-actions">
                      <button
                        type="button"
                        title="Modifier"
                        aria-label="Modifier"
                        onClick={() =>
                          setSectionEdit({ editing: section, initial: { title: section.title, content: section.content ?? "" } })
                        }
                      >
                        <Pencil aria-hidden="true" />
                      </button>
                      <button
                        type="button"
                        className="danger"
                        title="Supprimer"
                        aria-label="Supprimer"
                        onClick={() => void deleteSection(section)}
                      >
                        <Trash2 aria-hidden="true" />
                      </button>
                    </div>
                  </header>
                  <p>{section.content || "Aucune règle détaillée."}</p>
                </article>
              ))}
            </div>
          )}
        </Card>

        <Card title="Informations administratives">
          <div className="form-grid">
            {text("nif", "NIF")}
            {text("stat", "STAT")}
            {text("authorization_number", "N° décision d’ouverture")}
            {text("authorization_date", "Date d’ouverture", { type: "date" })}
          </div>
          <div className="form-actions">
            <Button type="submit">Enregistrer les paramètres</Button>
          </div>
        </Card>

        <Card title="Couleur de fond de l’application" subtitle="Choisissez une couleur douce pour l’espace de travail.">
          <div className="background-picker">
            <input
              type="color"
              name="background_color_picker"
              aria-label="Couleur de fond"
              value={colour}
              onChange={(event) => pickColour(event.target.value)}
            />
            <TextInput
              name="background_color"
              aria-label="Code de la couleur de fond"
              pattern="#[0-9a-fA-F]{6}"
              value={colour}
              onChange={(event) => typeColour(event.target.value)}
            />
            <div className="color-presets">
              {backgroundPresets.map((preset) => (
                <button
                  key={preset}
                  type="button"
                  title={preset}
                  aria-label={preset}
                  style={{ background: preset }}
                  onClick={() => pickColour(preset)}
                />
              ))}
            </div>
            <Button type="submit" icon={Palette}>
              Enregistrer la couleur
            </Button>
          </div>
        </Card>
      </form>

      {sectionEdit ? (
        <SectionDialog
          editing={sectionEdit.editing}
          initial={sectionEdit.initial}
          onSave={saveSection}
          onClose={() => setSectionEdit(null)}
        />
      ) : null}

      <BackupCard notify={notify} isDirector={isDirector} />

      {isDirector ? (
        <details className="maintenance-zone">
          <summary>Maintenance avancée</summary>
          <p>Outils exceptionnels réservés au directeur.</p>
          <button type="button" className="maintenance-reset-link" onClick={() => setResetOpen(true)}>
            Réinitialiser entièrement l’application
          </button>
        </details>
      ) : null}

      {isDirector && resetOpen ? <ResetDialog onReset={reset} onClose={() => setResetOpen(false)} /> : null}
    </Page>
  );
}
