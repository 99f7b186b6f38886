import { ImagePlus, Palette, Plus, School } from "lucide-react";
import { useEffect, useState, type FormEvent } from "react";
import {
  Button,
  Card,
  EmptyState,
  ImagePicker,
  Loading,
  Page,
  RowActions,
  TextField,
  TextInput,
  compressImage,
  errorText,
  invokeHost,
  textBinder,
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

  const bind = textBinder(form, (key, value) => edit(key)(value));

  return (
    <Page {...header}>
      <form className="settings-form" onSubmit={(event) => void save(event)}>
        <Card title="Identité de l’établissement">
          <div className="form-grid">
            <ImagePicker
              label="Logo de l’école"
              className="span-2"
              previewClassName="school-logo-preview"
              image={form.logo_data}
              imageAlt="Logo de l’école"
              fallback={<School aria-hidden="true" />}
              choose={
                <>
                  <ImagePlus size={17} aria-hidden="true" /> Choisir le logo
                </>
              }
              inputName="logo"
              hint="PNG, JPEG ou WebP (source 8 Mo maximum), automatiquement redimensionné et compressé autour de 10 Ko."
              compress={compressImage}
              onChange={edit("logo_data")}
              onError={(error) => notify(errorText(error), "error")}
            />
            <TextField label="Nom officiel" required {...bind("name")} />
            <TextField label="Nom court" {...bind("short_name")} />
            <TextField
              label="Slogan de l’école"
              fieldClassName="span-2"
              placeholder="Excellence, discipline et réussite"
              {...bind("slogan")}
            />
            <TextField label="Directeur / Directrice" {...bind("director_name")} />
            <TextField label="Téléphone" {...bind("phone")} />
            <TextField label="Adresse e-mail" type="email" {...bind("email")} />
            <TextField label="Adresse" fieldClassName="span-2" {...bind("address")} />
            <TextField
              label="Devise de l’école"
              hint="Code ou symbole utilisé sur les documents : MGA, Ar, EUR…"
              placeholder="MGA"
              {...bind("currency")}
              value={form.currency || "MGA"}
            />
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
                    <RowActions
                      onEdit={() =>
                        setSectionEdit({ editing: section, initial: { title: section.title, content: section.content ?? "" } })
                      }
                      onDelete={() => deleteSection(section)}
                    />
                  </header>
                  <p>{section.content || "Aucune règle détaillée."}</p>
                </article>
              ))}
            </div>
          )}
        </Card>

        <Card title="Informations administratives">
          <div className="form-grid">
            <TextField label="NIF" {...bind("nif")} />
            <TextField label="STAT" {...bind("stat")} />
            <TextField label="N° décision d’ouverture" {...bind("authorization_number")} />
            <TextField label="Date d’ouverture" type="date" {...bind("authorization_date")} />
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
