import { Check, ImagePlus, Lock, Pencil, Plus, UserRound } from "lucide-react";
import { useState } from "react";
import {
  Badge,
  Button,
  Card,
  DataTable,
  FieldGroup,
  FormModal,
  IconAction,
  ImagePicker,
  ListState,
  MoreOnScroll,
  Page,
  SearchCard,
  TextField,
  YearNotice,
  compressImage,
  errorText,
  formatAriary,
  invokeHost,
  useFormState,
  useBlocksInView,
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

// A class's card counts its header and its table's head (taken low), and a line per teacher: the
// groups come by steps of as many as fill the view, so that a school of thirty classes does not
// lay out thirty tables before showing the first.
const groupChrome = 100;
const teacherRowHeight = 68;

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
  const { values: form, setValues: setForm, setField, bind } = useFormState<TeacherForm>(() => blankForm(undefined));

  const canAdd = Boolean(year) && year?.status === "open" && classes.rows.length > 0;
  const shown = teachers.rows.filter((row) => matchesSearch(row, search));
  const groups = groupByClass(shown, year ? classes.rows : [], year ? links.rows : []);
  const loading = teachers.loading || classes.loading || links.loading;
  const drawnGroups = useBlocksInView(
    groups.map((group) => group.teachers.length),
    [search, yearId],
    loading,
    groupChrome,
    teacherRowHeight,
  );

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

  const save = async () => {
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
    }
  };

  // Sends the state asked for from the row as shown, so that a repeated click asks the same again.
  const toggleActive = async (row: TeacherRow) => {
    try {
      const answer = await invokeHost<{ id: number; active: number }>("teachers.toggleActive", {
        id: row.id,
        active: row.active ? 0 : 1,
      });
      await refresh(answer.active ? "Professeur réactivé." : "Professeur archivé.");
    } catch (error) {
      notify(errorText(error), "error");
    }
  };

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
      <SearchCard
        className="teachers-search"
        value={search}
        onChange={setSearch}
        placeholder="Nom, matricule, spécialité ou classe…"
      />

      <ListState loading={loading} empty={groups.length === 0} emptyTitle="Aucun professeur">
        <div className="class-group-list">
          {groups.slice(0, drawnGroups.count).map((group) => (
            <Card key={group.key} title={group.title} subtitle={group.subtitle}>
              <DataTable
                className="teachers-table"
                head={["Photo", "Matricule", "Professeur", "Spécialité", "Contact", "Salaire de base", "Statut"]}
                actions
              >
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
                    <td>{row.active ? <Badge tone="success">Actif</Badge> : <Badge tone="neutral">Archivé</Badge>}</td>
                    <td className="row-actions">
                      <IconAction icon={Pencil} label="Modifier" onClick={() => openEdit(row)} />
                      <IconAction
                        icon={row.active ? Lock : Check}
                        label={row.active ? "Archiver" : "Réactiver"}
                        onClick={() => toggleActive(row)}
                      />
                    </td>
                  </tr>
                ))}
              </DataTable>
            </Card>
          ))}
        </div>
        <MoreOnScroll {...drawnGroups} />
      </ListState>

      {formOpen ? (
        <FormModal
          wide
          className="teacher-form"
          title={editing ? "Modifier le professeur" : "Nouveau professeur"}
          onClose={() => setFormOpen(false)}
          onSubmit={save}
        >
          <div className="form-grid">
            <TextField label="Matricule" required placeholder="PROF-001" {...bind("employee_number")} />
            <TextField label="Nom" required {...bind("last_name")} />
            <TextField label="Prénom(s)" {...bind("first_name")} />
            <TextField label="Spécialité" {...bind("specialty")} />
            <TextField label="Téléphone" {...bind("phone")} />
            <TextField label="E-mail" type="email" {...bind("email")} />
            <TextField label="Date d’embauche" type="date" {...bind("hire_date")} />
            <TextField label="Salaire de base (Ar)" type="number" min={0} {...bind("base_salary")} />
            <TextField label="Personnes à charge" type="number" min={0} {...bind("dependents")} />
          </div>

          <FieldGroup label="Classes concernées" required hint="Un même professeur peut être rattaché à plusieurs classes.">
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
          </FieldGroup>

          <ImagePicker
            label="Photo du professeur"
            image={form.photo_data}
            imageAlt="Aperçu du professeur"
            choose={
              <>
                <ImagePlus aria-hidden="true" /> Choisir une photo
              </>
            }
            compress={compressImage}
            onChange={setField("photo_data")}
            onError={(error) => notify(errorText(error), "error")}
          />
        </FormModal>
      ) : null}
    </Page>
  );
}
