import { Check, ImagePlus, Lock, Pencil, Plus, UserRound } from "lucide-react";
import { useRef, useState, type ChangeEvent, type FormEvent } from "react";
import {
  Badge,
  Button,
  Card,
  EmptyState,
  Field,
  Loading,
  Modal,
  Page,
  SearchBox,
  TextInput,
  YearNotice,
  compressImage,
  errorText,
  formatAriary,
  invokeHost,
  useQuery,
} from "../../../shell/kit";
import type { ScreenProps } from "../../../shell/page/screenProps";
import "./teachers.css";

export type TeacherRow = {
  id: number;
  employee_number: string;
  last_name: string;
  first_name: string | null;
  phone: string | null;
  email: string | null;
  specialty: string | null;
  hire_date: string | null;
  base_salary: number;
  dependents: number;
  photo_data: string | null;
  active: number;
  class_names: string | null;
};

export type TeacherClassRow = {
  id: number;
  academic_year_id: number;
  name: string;
  level: string | null;
  capacity: number | null;
  room: string | null;
};

export type TeacherLinkRow = { teacher_id: number; class_id: number };

type TeacherForm = {
  employee_number: string;
  last_name: string;
  first_name: string;
  phone: string;
  email: string;
  specialty: string;
  hire_date: string;
  base_salary: string;
  dependents: string;
  photo_data: string;
  class_ids: number[];
};

type TextKey = Exclude<keyof TeacherForm, "class_ids">;

type SaveAnswer = { id: number; created: boolean };

// A teacher stays when its number, names, specialty and classes, joined by blanks, contain the
// search text as typed (not trimmed), in any case.
function matchesSearch(row: TeacherRow, search: string): boolean {
  const text = [row.employee_number, row.last_name, row.first_name ?? "", row.specialty ?? "", row.class_names ?? ""]
    .join(" ")
    .toLowerCase();
  return text.includes(search.toLowerCase());
}

type Group = { key: string; title: string; subtitle: string; teachers: TeacherRow[] };

// One group per class that has a shown teacher, in class-name order, then the teachers without a
// class in the viewed year. Inside a group the teachers keep the list's order.
function groupByClass(teachers: TeacherRow[], classes: TeacherClassRow[], links: TeacherLinkRow[]): Group[] {
  const groups: Group[] = [];
  for (const schoolClass of classes) {
    const linked = new Set(links.filter((link) => link.class_id === schoolClass.id).map((link) => link.teacher_id));
    const members = teachers.filter((teacher) => linked.has(teacher.id));
    if (members.length > 0) {
      groups.push({
        key: "class-" + schoolClass.id,
        title: schoolClass.name,
        subtitle: members.length + " professeur(s)",
        teachers: members,
      });
    }
  }
  const withClass = new Set(links.map((link) => link.teacher_id));
  const unassigned = teachers.filter((teacher) => !withClass.has(teacher.id));
  if (unassigned.length > 0) {
    groups.push({
      key: "unassigned",
      title: "Sans classe affectée",
      subtitle: "Fiches anciennes à compléter",
      teachers: unassigned,
    });
  }
  return groups;
}

function blankForm(firstClass: TeacherClassRow | undefined): TeacherForm {
  return {
    employee_number: "",
    last_name: "",
    first_name: "",
    phone: "",
    email: "",
    specialty: "",
    hire_date: "",
    base_salary: "0",
    dependents: "0",
    photo_data: "",
    class_ids: firstClass ? [firstClass.id] : [],
  };
}

function numberOrNull(text: string): number | null {
  return text.trim() === "" ? null : Number(text);
}

export function TeachersScreen({ activeYear: year, refreshKey, refresh, notify }: ScreenProps) {
  const yearId = year?.id ?? 0;
  const teachers = useQuery<TeacherRow>("teachers.list", { yearId }, [refreshKey]);
  const classes = useQuery<TeacherClassRow>("teachers.classes", { yearId }, [refreshKey], Boolean(year));
  const links = useQuery<TeacherLinkRow>("teachers.links", { yearId }, [refreshKey], Boolean(year));
  const [search, setSearch] = useState("");
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<TeacherRow | null>(null);
  const [form, setForm] = useState<TeacherForm>(blankForm(undefined));
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  const canAdd = Boolean(year) && year?.status === "open" && classes.rows.length > 0;
  const shown = teachers.rows.filter((row) => matchesSearch(row, search));
  const groups = groupByClass(shown, year ? classes.rows : [], year ? links.rows : []);
  const loading = teachers.loading || classes.loading || links.loading;

  const openNew = () => {
    setEditing(null);
    setForm(blankForm(classes.rows[0]));
    setFormOpen(true);
  };

  const openEdit = (row: TeacherRow) => {
    const linked = new Set(links.rows.filter((link) => link.teacher_id === row.id).map((link) => link.class_id));
    setEditing(row);
    setForm({
      employee_number: row.employee_number,
      last_name: row.last_name,
      first_name: row.first_name ?? "",
      phone: row.phone ?? "",
      email: row.email ?? "",
      specialty: row.specialty ?? "",
      hire_date: row.hire_date ?? "",
      base_salary: String(row.base_salary ?? 0),
      dependents: String(row.dependents ?? 0),
      photo_data: row.photo_data ?? "",
      class_ids: classes.rows.filter((schoolClass) => linked.has(schoolClass.id)).map((schoolClass) => schoolClass.id),
    });
    setFormOpen(true);
  };

  const closeForm = () => {
    if (!savingRef.current) setFormOpen(false);
  };

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    try {
      const answer = await invokeHost<SaveAnswer>("teachers.save", {
        id: editing?.id ?? null,
        yearId: year?.id ?? null,
        employee_number: form.employee_number,
        last_name: form.last_name,
        first_name: form.first_name,
        phone: form.phone,
        email: form.email,
        specialty: form.specialty,
        hire_date: form.hire_date,
        base_salary: numberOrNull(form.base_salary),
        dependents: numberOrNull(form.dependents),
        photo_data: form.photo_data,
        class_ids: form.class_ids,
      });
      setFormOpen(false);
      await refresh(answer.created ? "Professeur ajouté." : "Professeur modifié.");
    } catch (error) {
      notify(errorText(error, "Enregistrement impossible."), "error");
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const toggleActive = async (row: TeacherRow) => {
    try {
      const answer = await invokeHost<{ id: number; active: number }>("teachers.toggleActive", { id: row.id });
      await refresh(answer.active ? "Professeur réactivé." : "Professeur archivé.");
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  const choosePhoto = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    try {
      const photo = await compressImage(file);
      setForm((current) => ({ ...current, photo_data: photo }));
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

  const edit = (key: TextKey) => (event: ChangeEvent<HTMLInputElement>) =>
    setForm((current) => ({ ...current, [key]: event.target.value }));

  const toggleClass = (classId: number, ticked: boolean) =>
    setForm((current) => ({
      ...current,
      class_ids: ticked
        ? [...current.class_ids.filter((id) => id !== classId), classId]
        : current.class_ids.filter((id) => id !== classId),
    }));

  return (
    <Page
      title="Professeurs"
      subtitle="Professeurs classés par classe pour l’année scolaire affichée."
      actions={
        <Button type="button" icon={Plus} disabled={!canAdd} onClick={openNew}>
          Nouveau professeur
        </Button>
      }
    >
      <YearNotice year={year} />
      <Card className="teachers-search">
        <SearchBox value={search} onChange={setSearch} placeholder="Nom, matricule, spécialité ou classe…" />
      </Card>

      {loading ? (
        <Loading />
      ) : groups.length === 0 ? (
        <EmptyState title="Aucun professeur" />
      ) : (
        <div className="class-group-list">
          {groups.map((group) => (
            <Card key={group.key} title={group.title} subtitle={group.subtitle}>
              <div className="table-wrap">
                <table className="teachers-table">
                  <thead>
                    <tr>
                      <th>Photo</th>
                      <th>Matricule</th>
                      <th>Professeur</th>
                      <th>Spécialité</th>
                      <th>Contact</th>
                      <th>Salaire de base</th>
                      <th>Statut</th>
                      <th aria-label="Actions" />
                    </tr>
                  </thead>
                  <tbody>
                    {group.teachers.map((row) => (
                      <tr key={row.id} className={row.active ? undefined : "muted-row"}>
                        <td>
                          <span className="table-avatar">
                            {row.photo_data ? <img src={row.photo_data} alt="" /> : <UserRound aria-hidden="true" />}
                          </span>
                        </td>
                        <td>
                          <code>{row.employee_number}</code>
                        </td>
                        <td>
                          <strong>{row.last_name + " " + (row.first_name ?? "")}</strong>
                        </td>
                        <td>{row.specialty || "—"}</td>
                        <td>{row.phone || row.email || "—"}</td>
                        <td>{formatAriary(row.base_salary)}</td>
                        <td>
                          {row.active ? <Badge tone="success">Actif</Badge> : <Badge tone="neutral">Archivé</Badge>}
                        </td>
                        <td className="row-actions">
                          <button type="button" title="Modifier" aria-label="Modifier" onClick={() => openEdit(row)}>
                            <Pencil aria-hidden="true" />
                          </button>
                          <button
                            type="button"
                            title={row.active ? "Archiver" : "Réactiver"}
                            aria-label={row.active ? "Archiver" : "Réactiver"}
                            onClick={() => void toggleActive(row)}
                          >
                            {row.active ? <Lock aria-hidden="true" /> : <Check aria-hidden="true" />}
                          </button>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            </Card>
          ))}
        </div>
      )}

      {formOpen ? (
        <Modal wide title={editing ? "Modifier le professeur" : "Nouveau professeur"} onClose={closeForm}>
          <form className="form-stack teacher-form" onSubmit={(event) => void save(event)}>
            <div className="form-grid">
              <Field label="Matricule" required>
                <TextInput
                  name="employee_number"
                  required
                  placeholder="PROF-001"
                  value={form.employee_number}
                  onChange={edit("employee_number")}
                />
              </Field>
              <Field label="Nom" required>
                <TextInput name="last_name" required value={form.last_name} onChange={edit("last_name")} />
              </Field>
              <Field label="Prénom(s)">
                <TextInput name="first_name" value={form.first_name} onChange={edit("first_name")} />
              </Field>
              <Field label="Spécialité">
                <TextInput name="specialty" value={form.specialty} onChange={edit("specialty")} />
              </Field>
              <Field label="Téléphone">
                <TextInput name="phone" value={form.phone} onChange={edit("phone")} />
              </Field>
              <Field label="E-mail">
                <TextInput name="email" type="email" value={form.email} onChange={edit("email")} />
              </Field>
              <Field label="Date d’embauche">
                <TextInput name="hire_date" type="date" value={form.hire_date} onChange={edit("hire_date")} />
              </Field>
              <Field label="Salaire de base (Ar)">
                <TextInput
                  name="base_salary"
                  type="number"
                  min={0}
                  value={form.base_salary}
                  onChange={edit("base_salary")}
                />
              </Field>
              <Field label="Personnes à charge">
                <TextInput name="dependents" type="number" min={0} value={form.dependents} onChange={edit("dependents")} />
              </Field>
            </div>

            {/* Groups of several controls: a div, since a label may hold only one. */}
            <div className="field" role="group" aria-label="Classes concernées">
              <span>
                Classes concernées <b>*</b>
              </span>
              <div className="check-grid class-check-grid">
                {classes.rows.map((schoolClass) => (
                  <label key={schoolClass.id} className="check-card">
                    <input
                      type="checkbox"
                      checked={form.class_ids.includes(schoolClass.id)}
                      onChange={(event) => toggleClass(schoolClass.id, event.target.checked)}
                    />
                    <span>
                      <strong>{schoolClass.name}</strong>
                      <small>{schoolClass.room || schoolClass.level || "Classe"}</small>
                    </span>
                  </label>
                ))}
              </div>
              <small>Un même professeur peut être rattaché à plusieurs classes.</small>
            </div>

            <div className="field" role="group" aria-label="Photo du professeur">
              <span>Photo du professeur </span>
              <div className="image-picker-row">
                <div className="photo-preview">
                  {form.photo_data ? (
                    <img src={form.photo_data} alt="Aperçu du professeur" />
                  ) : (
                    <UserRound aria-hidden="true" />
                  )}
                </div>
                <div className="image-picker-actions">
                  <label className="button secondary image-file-button">
                    <ImagePlus aria-hidden="true" /> Choisir une photo
                    <input
                      type="file"
                      name="photo"
                      accept="image/png,image/jpeg,image/webp"
                      onChange={(event) => void choosePhoto(event)}
                    />
                  </label>
                  {form.photo_data ? (
                    <Button
                      type="button"
                      variant="danger-ghost"
                      onClick={() => setForm((current) => ({ ...current, photo_data: "" }))}
                    >
                      Retirer
                    </Button>
                  ) : null}
                </div>
              </div>
              <small>
                PNG, JPEG ou WebP (source 8 Mo maximum), automatiquement redimensionnée et compressée autour de 10 Ko.
              </small>
            </div>

            <div className="form-actions">
              <Button type="button" variant="ghost" disabled={saving} onClick={closeForm}>
                Annuler
              </Button>
              <Button type="submit" disabled={saving}>
                {saving ? "Enregistrement…" : "Enregistrer"}
              </Button>
            </div>
          </form>
        </Modal>
      ) : null}
    </Page>
  );
}
